// The password derivation with 1,000,000 iterations against `openssl kdf` doing the
// same (whose time includes its own start, a few milliseconds).
#include <benchmark/benchmark.h>

#include "core/crypto/kdf.h"
#include "core/crypto/random.h"
#include "peer.h"

namespace brendolax::bench {
namespace {

void BM_Pbkdf2Sha512(benchmark::State& state) {
  const crypto::Bytes salt(64, 0x11);
  const double peer_seconds = SecondsOfCommand(
      "openssl kdf -keylen 32 -kdfopt digest:SHA512 -kdfopt pass:password -kdfopt hexsalt:" +
      std::string(128, '1') + " -kdfopt iter:1000000 PBKDF2");
  double shortest = 0;
  for (auto _ : state) {
    shortest = ShortestRun(shortest, [&] {
      benchmark::DoNotOptimize(
          crypto::Pbkdf2Sha512(crypto::AsBytes("password"), salt, 1'000'000, crypto::kKeySize));
    });
  }
  if (peer_seconds > 0) state.counters["vs_openssl_kdf"] = peer_seconds / shortest;
}
BENCHMARK(BM_Pbkdf2Sha512)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::bench
