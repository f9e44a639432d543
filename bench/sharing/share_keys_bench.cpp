// The derivation that creating, opening and receiving a share each pay once
// (PBKDF2-HMAC-SHA-512 with 1,000,000 iterations over the password and the share salt of zero
// bytes, then the two HKDF labels), against `openssl kdf` doing the PBKDF2 alone with the same
// parameters (its time includes its own start, a few milliseconds).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/api/keys.h"
#include "core/crypto/share_salt.h"
#include "peer.h"

namespace brendolax::bench {
namespace {

void BM_ShareKeyDerivation(benchmark::State& state) {
  const std::string password = "k3Vb9QxT2mLp8RzW4nYc7HsJ5aFd1E";
  constexpr uint64_t kIterations = 1'000'000;
  const std::string salt_hex = fmt::format("{:02x}", fmt::join(crypto::kShareKeySalt, ""));
  const double peer_seconds = SecondsOfCommand(
      fmt::format("openssl kdf -keylen 32 -kdfopt digest:SHA512 -kdfopt 'pass:{}' -kdfopt "
                  "hexsalt:{} -kdfopt iter:{} PBKDF2",
                  password, salt_hex, kIterations));
  double shortest = 0;
  for (auto _ : state) {
    shortest = ShortestRun(
        shortest, [&] { benchmark::DoNotOptimize(api::GetShareKeys(password, kIterations)); });
  }
  if (peer_seconds > 0) state.counters["vs_openssl_kdf"] = peer_seconds / shortest;
}
BENCHMARK(BM_ShareKeyDerivation)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::bench
