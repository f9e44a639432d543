/*
 * Stretches the password with PBKDF2, salted with the SHA-512 digest of the e-mail, then expands
 * the result twice with HKDF; the label alone tells the two expansions apart.
 */
#include "core/crypto/pre_keys.h"

#include <openssl/sha.h>

#include "core/base/format.h"
#include "core/crypto/kdf.h"
#include "core/crypto/random.h"

namespace brendolax::crypto {

base::Result<PreKeys> DerivePreKeys(std::string_view email, std::string_view password,
                                    uint64_t iterations) {
  if (!IsValidIterationCount(iterations)) {
    return base::Errorf("invalid iteration count: %d", iterations);
  }
  // SHA512 writes 64 bytes through a bare pointer, so the salt has its full size beforehand.
  Bytes salt(SHA512_DIGEST_LENGTH);
  SHA512(AsBytes(email).data(), email.size(), salt.data());
  PreKeys keys;
  keys.pre_key = BX_TRY(Pbkdf2Sha512(AsBytes(password), salt, iterations, kKeySize));
  keys.encryption_key = BX_TRY(Hkdf(keys.pre_key, kEncryptionKeyLabel, kKeySize));
  keys.auth_token = BX_TRY(Hkdf(keys.pre_key, kAuthTokenLabel, kKeySize));
  return keys;
}

}  // namespace brendolax::crypto
