// The standard tools each crypto benchmark is measured against, run on the same data
// in the same process run, and the large file they share.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

namespace brendolax::bench {

// The shortest wall-clock time of three runs of a shell command, its output discarded;
// negative when it fails (the tool is missing). The shortest run is the one least
// disturbed by other work on the machine.
double SecondsOfCommand(const std::string& command);

// The command's standard output.
std::string OutputOfCommand(const std::string& command);

// The shorter of `shortest` (0 for none yet) and the seconds one run of `body` takes.
template <class Body>
double ShortestRun(double shortest, Body body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return shortest == 0 ? elapsed.count() : std::min(shortest, elapsed.count());
}

// Throughput of `openssl speed -evp aes-256-gcm` on blocks of `block` bytes, in bytes
// per second; 0 when it cannot be read.
double OpensslGcmBytesPerSecond(int block, bool decrypt);

// A file of 1 GiB of pseudo-random bytes in /tmp, written once per run and removed
// when the program ends.
const std::string& LargeFile();
inline constexpr int64_t kLargeFileSize = int64_t{1} << 30;

// The peak resident memory since the last ResetPeakMemory, in bytes.
void ResetPeakMemory();
int64_t PeakMemory();
int64_t CurrentMemory();

}  // namespace brendolax::bench
