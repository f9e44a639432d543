// The derivation one login starts with (PBKDF2-HMAC-SHA-512 with the service's 1,000,000
// iterations over the e-mail's SHA-512, then the two HKDF labels), against `openssl kdf`
// doing the PBKDF2 alone (its time includes its own start, a few milliseconds).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <openssl/sha.h>

#include "core/crypto/pre_keys.h"
#include "peer.h"

namespace brendolax::bench {
namespace {

void BM_LoginDerivation(benchmark::State& state) {
  const std::string email = "test-account@example.org";
  const std::string password = "Tr0ub4dor&3 of the test account";
  unsigned char salt[SHA512_DIGEST_LENGTH];
  SHA512(reinterpret_cast<const unsigned char*>(email.data()), email.size(), salt);
  std::string salt_hex;
  for (unsigned char byte : salt) salt_hex += fmt::format("{:02x}", byte);
  const double peer_seconds =
      SecondsOfCommand("openssl kdf -keylen 32 -kdfopt digest:SHA512 -kdfopt 'pass:" + password +
                       "' -kdfopt hexsalt:" + salt_hex + " -kdfopt iter:1000000 PBKDF2");
  double shortest = 0;
  for (auto _ : state) {
    shortest = ShortestRun(shortest, [&] {
      benchmark::DoNotOptimize(crypto::DerivePreKeys(email, password, 1'000'000));
    });
  }
  if (peer_seconds > 0) state.counters["vs_openssl_kdf"] = peer_seconds / shortest;
}
BENCHMARK(BM_LoginDerivation)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::bench
