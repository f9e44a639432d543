/*
 * Checks a record's fields in turn and returns at the first broken rule, so a record with several
 * faults reports just one.
 */
#include "core/api/account_records.h"

#include "core/api/email_address.h"

namespace brendolax::api {

base::Result<> KdfRequest::Validate() const {
  // Tested before the format, so that a missing address gets its own message.
  if (email.empty()) return base::Error("email is required");
  if (!IsEmailAddress(email)) return base::Error("email is invalid");
  return base::Ok();
}

base::Result<> KdfSettings::Validate() const {
  if (algorithm != kKdfAlgorithm) return base::Error("invalid kdf algorithm");
  if (iterations == 0) return base::Error("invalid kdf iterations");
  return base::Ok();
}

base::Result<> LoginRequest::Validate() const {
  if (!IsEmailAddress(email)) return base::Error("email is invalid");
  if (auth_token.empty() || auth_token.size() > 100) return base::Error("invalid auth token");
  return base::Ok();
}

}  // namespace brendolax::api
