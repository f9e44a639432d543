// Sealing and opening against `openssl speed -evp aes-256-gcm` on the same block sizes,
// and sealing a 1 GiB file with the memory it holds over the sealed size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

#include "core/base/io.h"
#include "core/crypto/seal.h"
#include "peer.h"

namespace brendolax::bench {
namespace {

const crypto::Bytes kKey(32, 0x42);

double CachedOpensslSpeed(int block, bool decrypt) {
  static std::map<std::pair<int, bool>, double> speeds;
  auto [it, inserted] = speeds.try_emplace({block, decrypt}, 0);
  if (inserted) it->second = OpensslGcmBytesPerSecond(block, decrypt);
  return it->second;
}

// Runs `seal_or_open` over blocks of the benchmark's size and reports its throughput
// as a share of OpenSSL's own.
template <class Body>
void Throughput(benchmark::State& state, bool decrypt, Body body) {
  const int block = static_cast<int>(state.range(0));
  const double peer = CachedOpensslSpeed(block, decrypt);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double bytes = static_cast<double>(state.iterations()) * block;
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  if (peer > 0) state.counters["vs_openssl_speed"] = bytes / elapsed.count() / peer;
}

void BM_Encrypt(benchmark::State& state) {
  const crypto::Bytes plain(state.range(0), 0x5A);
  Throughput(state, false, [&] { benchmark::DoNotOptimize(crypto::Encrypt(plain, kKey)); });
}
BENCHMARK(BM_Encrypt)->Arg(16384)->Arg(1 << 20);

void BM_Decrypt(benchmark::State& state) {
  const crypto::Bytes sealed = crypto::Encrypt(crypto::Bytes(state.range(0), 0x5A), kKey).value();
  Throughput(state, true, [&] { benchmark::DoNotOptimize(crypto::Decrypt(sealed, kKey)); });
}
BENCHMARK(BM_Decrypt)->Arg(16384)->Arg(1 << 20);

// The whole file is held once: the counter is what sealing holds beyond the blob.
void BM_EncryptFile(benchmark::State& state) {
  const std::string& path = LargeFile();
  int64_t extra = 0;
  for (auto _ : state) {
    auto file = base::FileReader::Open(path).value();
    const int64_t before = CurrentMemory();
    ResetPeakMemory();
    auto sealed = crypto::EncryptReaderWithSize(file, kLargeFileSize, kKey);
    extra = std::max(extra, PeakMemory() - before - static_cast<int64_t>(sealed->size()));
    benchmark::DoNotOptimize(sealed);
  }
  state.SetBytesProcessed(state.iterations() * kLargeFileSize);
  state.counters["extra_memory_KiB"] = static_cast<double>(extra) / 1024;
}
BENCHMARK(BM_EncryptFile)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::bench
