// What the account service hands out besides the service's own records: the logged-in
// account and its quota as the settings hold them, the stages a login reports, and the
// outcome of refreshing the account from the service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/api/account_records.h"
#include "core/base/error.h"

namespace brendolax::account {

struct LocalAccountInfo {
  std::string email;
  std::string first_name;
  std::string last_name;
  std::string account_id;
  std::string language;
  std::string support_token;

  friend bool operator==(const LocalAccountInfo&, const LocalAccountInfo&) = default;
};

struct StorageQuota {
  int64_t remote_storage_available = 0;
  int64_t remote_storage_used = 0;

  friend bool operator==(const StorageQuota&, const StorageQuota&) = default;
};

// Told "shuffling" before the password derivation starts, and "login" before the login
// request is sent.
class LoginObserver {
 public:
  virtual ~LoginObserver() = default;
  virtual void State(const std::string& stage) = 0;
};

inline constexpr std::string_view kLoginStageShuffling = "shuffling";
inline constexpr std::string_view kLoginStageLogin = "login";

// The account record that a refresh stored, and the failure of the referral refresh that
// followed it, which does not undo the rest.
struct AccountRefresh {
  api::Account account;
  std::optional<base::Error> referral_error;
};

}  // namespace brendolax::account
