// Sealing a file with its checksum, as an upload does before its first try, against the
// two tools doing each half: `openssl speed -evp aes-256-gcm` on 16 KiB blocks for the
// cipher and `xxhsum -H3` over the same file for the hash. The file is sparse, made for
// the run and removed after it. The memory counter is what sealing holds beyond what the
// process held before: it must not grow with the file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/platform/readers/file_reader.h"
#include "core/upload/sealed_source.h"
#include "peer.h"

namespace brendolax::bench {
namespace {

const crypto::Bytes kSealKey(32, 0x42);

// A sparse file of `size` bytes in /tmp, removed when it goes.
class SparseFile {
 public:
  explicit SparseFile(int64_t size)
      : path_("/tmp/bx_upload_bench_" + std::to_string(getpid()) + "_" + std::to_string(size)) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, size) != 0) std::perror(path_.c_str());
    if (fd >= 0) ::close(fd);
  }
  ~SparseFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

double XxhsumBytesPerSecond(const std::string& path, int64_t size) {
  const double seconds = SecondsOfCommand("xxhsum -H3 " + path);
  return seconds > 0 ? static_cast<double>(size) / seconds : 0;
}

void BM_SealFileWithChecksum(benchmark::State& state) {
  const int64_t size = state.range(0) << 20;
  const SparseFile file(size);
  const double cipher_peer = OpensslGcmBytesPerSecond(16384, false);
  const double hash_peer = XxhsumBytesPerSecond(file.path(), size);
  double shortest = 0;
  int64_t extra = 0;
  for (auto _ : state) {
    auto source = platform::NewPathReadCloserSizer(file.path()).value();
    const int64_t before = CurrentMemory();
    ResetPeakMemory();
    shortest = ShortestRun(shortest, [&] {
      auto sealed =
          upload::SealedSource::Seal(base::Context::Background(), std::move(source), kSealKey);
      benchmark::DoNotOptimize(sealed.value()->checksum());
    });
    extra = std::max(extra, PeakMemory() - before);
  }
  const double speed = static_cast<double>(size) / shortest;
  state.counters["GB_per_s"] = speed / 1e9;
  if (cipher_peer > 0) state.counters["vs_openssl_speed"] = speed / cipher_peer;
  if (hash_peer > 0) state.counters["vs_xxhsum"] = speed / hash_peer;
  state.counters["extra_memory_KiB"] = static_cast<double>(extra) / 1024;
}
// 64 MiB and 2 GiB: the memory held must be the same.
BENCHMARK(BM_SealFileWithChecksum)
    ->Arg(64)
    ->Arg(2048)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::bench
