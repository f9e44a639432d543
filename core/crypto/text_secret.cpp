#include "core/crypto/text_secret.h"

#include <openssl/crypto.h>

#include <array>
#include <cstdint>

#include "core/crypto/random.h"

namespace brendolax::crypto {

static_assert(kTextSecretAlphabet.size() == 62);

base::Result<std::string> NewTextSecret() {
  // Six random bits give 0..63; values above 61 are drawn again rather than folded
  // onto the alphabet, which would make its first characters more likely.
  constexpr uint8_t kSixBits = 0x3F;
  std::string secret;
  secret.reserve(kTextSecretLength);
  std::array<uint8_t, 64> pool;
  size_t used = pool.size();
  while (secret.size() < kTextSecretLength) {
    if (used == pool.size()) {
      BX_TRY(FillRandom(pool));
      used = 0;
    }
    const uint8_t draw = pool[used++] & kSixBits;
    if (draw < kTextSecretAlphabet.size()) secret.push_back(kTextSecretAlphabet[draw]);
  }
  OPENSSL_cleanse(pool.data(), pool.size());
  return secret;
}

}  // namespace brendolax::crypto
