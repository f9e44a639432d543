// The key hierarchy of an account and of a share. Every client of the account, and
// every recipient of a share, must derive and open the same keys, so the labels and
// the order of the steps below never change.
//
//   password ─PBKDF2→ pre key ─HKDF→ encryption key ─opens→ main key ─HKDF→ index key
//   index key ─opens→ default collection key;  index key ─HKDF→ label key
//   share password ─PBKDF2 (fixed salt)→ share base ─HKDF→ access key, wrapping key
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/api/account_records.h"
#include "core/api/id.h"
#include "core/base/error.h"
#include "core/crypto/bytes.h"

namespace brendolax::api {

inline constexpr std::string_view kIndexKeyLabel = "indexKey";
inline constexpr std::string_view kSearchLabelKeyLabel = "searchLabelKey";

// The account as a login opens it: identity and the four keys the program stores.
struct DecryptedAccount {
  ID id;
  std::string first_name;
  std::string last_name;
  ID default_collection_id;
  std::string email;
  crypto::Bytes main_key;
  crypto::Bytes index_key;               // seals collection keys
  crypto::Bytes default_collection_key;  // seals medium keys
  crypto::Bytes label_key;               // seals search-label and person records
};

// Derives from the password again, with the e-mail and iteration count of the response,
// and opens the keys it hands out. The first failure is returned with the response's
// e-mail ("could not decrypt main key for a@b.c: …").
base::Result<DecryptedAccount> DecryptAccountFromLoginResponse(const LoginResponse& response,
                                                               std::string_view password);

base::Result<crypto::Bytes> DeriveIndexKey(crypto::ByteView main_key);
// Also run at start-up for an account stored before it had a label key.
base::Result<crypto::Bytes> DeriveLabelKey(crypto::ByteView index_key);

// An iteration count below 1,000,000 or above the signed 64-bit range.
const base::Error& ErrInvalidIterationCount();

struct ShareKeys {
  crypto::Bytes access_key;    // proves the password to the service
  crypto::Bytes wrapping_key;  // seals the shared collection's key
};

// Nothing is cached: every share operation pays the password derivation once.
base::Result<ShareKeys> GetShareKeys(std::string_view password, uint64_t iterations);

}  // namespace brendolax::api
