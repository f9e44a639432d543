/*
 * Opens the sealed fields of a created share and checks a request to receive one. Key() takes the
 * share's wrapping key and yields the collection key, which Name() and Password() take in turn, so
 * Key() comes first unless the caller already holds the collection key.
 */
#include "core/api/share_records.h"

#include "core/base/format.h"
#include "core/crypto/seal.h"

namespace brendolax::api {

base::Result<Bytes> Share::Key(crypto::ByteView key) const {
  if (!cry_key) return base::Error("could not decrypt key because cryKey is nil");
  return crypto::Decrypt(*cry_key, key);
}

base::Result<std::string> Share::Name(crypto::ByteView key) const {
  if (!cry_name) return base::Error("could not decrypt name because cryName is nil");
  const Bytes name = BX_TRY(crypto::Decrypt(*cry_name, key));
  return crypto::ToString(name);
}

base::Result<std::string> Share::Password(crypto::ByteView key) const {
  if (!cry_password) return base::Error("could not decrypt password because cryPassword is nil");
  auto password = crypto::Decrypt(*cry_password, key);
  // Names the field in the error; Key() and Name() pass the decryption error on as it is.
  if (!password) return base::Errorf("could not decrypt cryPassword: %w", password.error());
  return crypto::ToString(*password);
}

base::Result<> ReceiveShareRequest::Validate() const {
  if (id.Value() == 0) return base::Error("invalid id");
  if (!access_key || access_key->empty() || access_key->size() > 1000) {
    return base::Error("invalid access key");
  }
  if (!cry_key || cry_key->size() != 60) return base::Error("invalid cry key");
  return base::Ok();
}

}  // namespace brendolax::api
