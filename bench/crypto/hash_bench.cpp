// The content hashes of a 1 GiB file against sha1sum and xxhsum -H3 on the same file.
#include <benchmark/benchmark.h>

#include "core/base/io.h"
#include "core/crypto/hash.h"
#include "peer.h"

namespace brendolax::bench {
namespace {

// Hashes the large file with `hash` and reports its speed as a share of `peer`'s.
template <class Hash>
void HashFile(benchmark::State& state, const std::string& peer, Hash hash) {
  const std::string& path = LargeFile();
  const double peer_seconds = SecondsOfCommand(peer + " " + path);
  double shortest = 0;
  for (auto _ : state) {
    shortest = ShortestRun(shortest, [&] { benchmark::DoNotOptimize(hash(path)); });
  }
  state.SetBytesProcessed(state.iterations() * kLargeFileSize);
  if (peer_seconds > 0)
    state.counters["vs_" + peer.substr(0, peer.find(' '))] = peer_seconds / shortest;
}

void BM_Sha1File(benchmark::State& state) {
  HashFile(state, "sha1sum", [](const std::string& path) { return crypto::Sha1HashFile(path); });
}
BENCHMARK(BM_Sha1File)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_Xxh3File(benchmark::State& state) {
  HashFile(state, "xxhsum -H3", [](const std::string& path) {
    auto file = base::FileReader::Open(path).value();
    return crypto::XxHash3Reader(file);
  });
}
BENCHMARK(BM_Xxh3File)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::bench
