// The account's password derivation: e-mail, password and the account's iteration
// count give the three values of a login. Every client of the account derives the same
// ones, so the salt, the labels and the lengths never change.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/base/error.h"
#include "core/crypto/bytes.h"

namespace brendolax::crypto {

// HKDF labels under which the pre key gives the other two values. A share's base key
// gives its access key under the auth token's label.
inline constexpr std::string_view kEncryptionKeyLabel = "encryptionKey";
inline constexpr std::string_view kAuthTokenLabel = "authToken";

struct PreKeys {
  Bytes pre_key;         // PBKDF2 of the password; the base of the other two
  Bytes encryption_key;  // opens the main key that the service hands out sealed
  Bytes auth_token;      // proves the password to the service; opens nothing
};

// The e-mail is used byte for byte as given (no trimming, no case folding): an e-mail
// that differs in one letter's case gives other keys.
base::Result<PreKeys> DerivePreKeys(std::string_view email, std::string_view password,
                                    uint64_t iterations);

}  // namespace brendolax::crypto
