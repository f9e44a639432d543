/*
 * Opens an account's chain of keys from a login response and derives the two keys of a share from
 * its password. In an account each key is the input of the next step, so the order of the calls is
 * fixed and the first failure ends the chain. A share has no chain: one slow password derivation
 * feeds two independent HKDF calls.
 */
#include "core/api/keys.h"

#include "core/base/format.h"
#include "core/crypto/kdf.h"
#include "core/crypto/pre_keys.h"
#include "core/crypto/random.h"
#include "core/crypto/seal.h"
#include "core/crypto/share_salt.h"

namespace brendolax::api {

base::Result<crypto::Bytes> DeriveIndexKey(crypto::ByteView main_key) {
  return crypto::Hkdf(main_key, kIndexKeyLabel, crypto::kKeySize);
}

base::Result<crypto::Bytes> DeriveLabelKey(crypto::ByteView index_key) {
  return crypto::Hkdf(index_key, kSearchLabelKeyLabel, crypto::kKeySize);
}

namespace {

// One step of opening an account; a failure names the step and the account.
template <class T>
base::Result<T> Step(base::Result<T> result, std::string_view step, const std::string& email) {
  if (!result) return base::Errorf("could not %s for %s: %w", step, email, result.error());
  return result;
}

// The view points into the optional's own storage, so the optional must outlive it. An absent key
// becomes an empty view, which Decrypt then reports as invalid data.
crypto::ByteView OrEmpty(const std::optional<crypto::Bytes>& bytes) {
  return bytes ? crypto::ByteView(*bytes) : crypto::ByteView();
}

}  // namespace

base::Result<DecryptedAccount> DecryptAccountFromLoginResponse(const LoginResponse& response,
                                                               std::string_view password) {
  const std::string& email = response.email;
  const crypto::PreKeys pre_keys =
      BX_TRY(Step(crypto::DerivePreKeys(email, password, response.kdf_settings.iterations),
                  "derive encryption key", email));
  // Positional initialisation: the values must follow the field order of DecryptedAccount. The
  // four keys start empty and are filled below.
  DecryptedAccount account{response.id, response.first_name, response.last_name,
                           response.default_collection, email};
  account.main_key =
      BX_TRY(Step(crypto::Decrypt(OrEmpty(response.wrapped_main_key), pre_keys.encryption_key),
                  "decrypt main key", email));
  account.index_key = BX_TRY(Step(DeriveIndexKey(account.main_key), "derive index key", email));
  account.default_collection_key = BX_TRY(
      Step(crypto::Decrypt(OrEmpty(response.wrapped_default_collection_key), account.index_key),
           "decrypt default collection key", email));
  account.label_key = BX_TRY(Step(DeriveLabelKey(account.index_key), "derive label key", email));
  return account;
}

// One shared object, so that callers can recognise this error with Is.
const base::Error& ErrInvalidIterationCount() {
  static const base::Error e("invalid iteration count");
  return e;
}

base::Result<ShareKeys> GetShareKeys(std::string_view password, uint64_t iterations) {
  // Checked first, so a refused count costs no PBKDF2 rounds.
  if (!crypto::IsValidIterationCount(iterations)) return ErrInvalidIterationCount();
  const crypto::Bytes base = BX_TRY(crypto::Pbkdf2Sha512(
      crypto::AsBytes(password), crypto::kShareKeySalt, iterations, crypto::kKeySize));
  ShareKeys keys;
  keys.access_key = BX_TRY(crypto::Hkdf(base, crypto::kAuthTokenLabel, crypto::kKeySize));
  // The label is the one used for an account's index key; the different base and the access key's
  // different label keep the results apart.
  keys.wrapping_key = BX_TRY(crypto::Hkdf(base, kIndexKeyLabel, crypto::kKeySize));
  return keys;
}

}  // namespace brendolax::api
