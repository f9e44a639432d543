// The standard tools each crypto benchmark is measured against, run on the same data
// in the same process run, and the large file they share.
#pragma once

#include <cstdint>
#include <string>

namespace brendolax::bench {

// Wall-clock seconds that a shell command takes, its output discarded; negative when
// it fails (the tool is missing).
double SecondsOfCommand(const std::string& command);

// The command's standard output.
std::string OutputOfCommand(const std::string& command);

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
