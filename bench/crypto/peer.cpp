/*
 * Times shell commands, captures their output, supplies a large shared input file and reads this
 * process's memory figures from /proc. Timing goes through the shell with output discarded, while
 * the openssl throughput is parsed from captured text. The large file is made on first request and
 * lives until static destruction. For a peak reading, reset first, do the work, then read the
 * peak.
 */
#include "peer.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

namespace brendolax::bench {

namespace {

// A stream from popen must be closed with pclose, which also waits for the child process.
struct PipeClose {
  void operator()(FILE* f) const { pclose(f); }
};

// Reads a "Vm…:  123 kB" line of /proc/self/status.
int64_t StatusKilobytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // Matches the key only at the start of a line. stoll skips the blanks and stops before the
    // unit, so a value of 123 kB gives 125,952 bytes.
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1)) * 1024;
  }
  return -1;
}

class TempFile {
 public:
  TempFile() : path_("/tmp/bx_crypto_bench_" + std::to_string(getpid()) + ".bin") {
    // Written in pieces so that making it does not raise the peak memory measured later.
    std::ofstream out(path_, std::ios::binary);
    std::mt19937_64 random(42);
    // 131,072 words of 8 bytes make 1 MiB, so 1024 rounds reach kLargeFileSize exactly.
    std::vector<uint64_t> chunk(1 << 17);
    for (int64_t written = 0; written < kLargeFileSize;
         written += static_cast<int64_t>(chunk.size() * sizeof(uint64_t))) {
      for (uint64_t& word : chunk) word = random();
      out.write(reinterpret_cast<const char*>(chunk.data()),
                static_cast<std::streamsize>(chunk.size() * sizeof(uint64_t)));
    }
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

double SecondsOfCommand(const std::string& command) {
  // Negative means no run has finished yet; one failing run discards the earlier times.
  double shortest = -1;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (status != 0) return -1;
    if (shortest < 0 || elapsed.count() < shortest) shortest = elapsed.count();
  }
  return shortest;
}

std::string OutputOfCommand(const std::string& command) {
  std::unique_ptr<FILE, PipeClose> pipe(popen((command + " 2>/dev/null").c_str(), "r"));
  std::string out;
  if (!pipe) return out;
  char buffer[4096];
  while (const size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

double OpensslGcmBytesPerSecond(int block, bool decrypt) {
  // The last line reads "AES-256-GCM  2515523.23k": thousands of bytes per second.
  const std::string out =
      OutputOfCommand("openssl speed -evp aes-256-gcm " + std::string(decrypt ? "-decrypt " : "") +
                      "-bytes " + std::to_string(block) + " -seconds 2");
  // Searches backwards: the last k ends the number and the nearest space before it starts it, so
  // 2515523.23k becomes 2,515,523,230.
  const size_t end = out.rfind('k');
  const size_t start = out.find_last_of(' ', end);
  if (end == std::string::npos || start == std::string::npos) return 0;
  return std::stod(out.substr(start + 1, end - start - 1)) * 1000;
}

const std::string& LargeFile() {
  static const TempFile file;
  return file.path();
}

// Writing 5 sets the kernel's peak back to the current resident size. The temporary stream closes
// at the end of the statement, which flushes the write before returning.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
int64_t PeakMemory() { return StatusKilobytes("VmHWM"); }
int64_t CurrentMemory() { return StatusKilobytes("VmRSS"); }

}  // namespace brendolax::bench
