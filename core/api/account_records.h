// The records of the account: key-derivation parameters, login, account information,
// referrals and the feature settings the service keeps.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/api/id.h"
#include "core/api/wire_enums.h"
#include "core/api/wire_fields.h"
#include "core/base/time.h"

namespace brendolax::api {

using wire::Bytes;

// The password derivation the validity rule accepts.
inline constexpr std::string_view kKdfAlgorithm = "PBKDF2-SHA512";

// Body of ApiClient::KdfParams, which is answered with KdfSettings.
struct KdfRequest {
  std::string email;

  // "email is required", "email is invalid".
  base::Result<> Validate() const;

  // The table ties a JSON key to its member; a new member needs an entry here to travel at all.
  static constexpr auto Fields() { return std::tuple{wire::Key("email", &KdfRequest::email)}; }
};

struct KdfSettings {
  std::string algorithm;
  // Validate refuses the default of zero, so a reply without this field does not pass as usable
  // settings.
  uint64_t iterations = 0;

  // "invalid kdf algorithm", "invalid kdf iterations".
  base::Result<> Validate() const;

  static constexpr auto Fields() {
    return std::tuple{wire::Key("algorithm", &KdfSettings::algorithm),
                      wire::Key("iterations", &KdfSettings::iterations)};
  }
};

struct LoginRequest {
  std::string email;
  std::string auth_token;     // derived from the password, standard Base64
  std::string second_factor;  // empty when the user gave none

  // "email is invalid", "invalid auth token" (1 to 100 bytes).
  base::Result<> Validate() const;

  // The order of the entries is not the order on the wire: the tests expect authToken, email,
  // secondFactor, sorted by key.
  static constexpr auto Fields() {
    return std::tuple{wire::Key("email", &LoginRequest::email),
                      wire::Key("authToken", &LoginRequest::auth_token),
                      wire::Key("secondFactor", &LoginRequest::second_factor)};
  }
};

// Answers both Login and GetLoginInfo. Fields missing from the reply keep their defaults without
// an error: the tests decode one that holds just id and apiKey.
struct LoginResponse {
  ID id;
  std::string first_name;
  std::string last_name;
  std::string email;
  // Optional, which keeps a key that was not sent apart from one of zero length; test it before
  // use.
  std::optional<Bytes> wrapped_main_key;
  ID default_collection;
  std::optional<Bytes> wrapped_default_collection_key;
  std::string language;
  // The braces matter for a record declared without an initialiser, whose status would otherwise
  // be indeterminate.
  AccountStatus status{};
  // May be absent. Handing an absent key on to ApiClient::SetApiKey clears the one in use.
  std::optional<std::string> api_key;  // sent in "X-API-KEY" from now on
  KdfSettings kdf_settings;

  static constexpr auto Fields() {
    using R = LoginResponse;
    // These strings are the contract with the service, while the member names are free to change.
    // A key that no longer matches can leave its member at the default with no error to show for
    // it.
    return std::tuple{wire::Key("id", &R::id),
                      wire::Key("firstName", &R::first_name),
                      wire::Key("lastName", &R::last_name),
                      wire::Key("email", &R::email),
                      wire::Key("wrappedMainKey", &R::wrapped_main_key),
                      wire::Key("defaultCollection", &R::default_collection),
                      wire::Key("wrappedDefaultCollectionKey", &R::wrapped_default_collection_key),
                      wire::Key("language", &R::language),
                      wire::Key("status", &R::status),
                      wire::Key("apiKey", &R::api_key),
                      wire::Key("kdfSettings", &R::kdf_settings)};
  }
};

// Nested in Account. When the reply leaves it out, the zeros here look the same as a quota that
// really is zero.
struct Quota {
  int64_t storage_used = 0;
  int64_t storage_available = 0;
  int64_t storage_used_by_me = 0;
  int32_t accounts_used = 0;
  int32_t accounts_available = 0;
  bool is_owner = false;
  std::string owner_first_name;
  std::string owner_last_name;

  static constexpr auto Fields() {
    using R = Quota;
    return std::tuple{wire::Key("storageUsed", &R::storage_used),
                      wire::Key("storageAvailable", &R::storage_available),
                      wire::Key("storageUsedByMe", &R::storage_used_by_me),
                      wire::Key("accountsUsed", &R::accounts_used),
                      wire::Key("accountsAvailable", &R::accounts_available),
                      wire::Key("isOwner", &R::is_owner),
                      wire::Key("ownerFirstName", &R::owner_first_name),
                      wire::Key("ownerLastName", &R::owner_last_name)};
  }
};

// Result of AccountInfo and GetAccount, which send the same request. An object with fields missing
// is accepted, but an empty body or an id of null is an error.
struct Account {
  ID id;
  std::string first_name;
  std::string last_name;
  std::string language;
  std::string email;
  std::string support_token;
  Quota quota;
  AccountStatus status{};
  std::optional<Bytes> wrapped_default_collection_key;
  // Optional, since a plain base::Time that was never set still reads as a date: it goes out as
  // 0001-01-01T00:00:00Z.
  std::optional<base::Time> current_period_end;
  std::optional<base::Time> cancellation_at;
  bool cancellation_by_owner = false;
  bool news_letter_enabled = false;
  // Keyed by name, so flags this code does not know survive decoding. Look names up with find:
  // operator[] would add a missing flag as false.
  std::map<std::string, bool> feature_flags;

  static constexpr auto Fields() {
    using R = Account;
    return std::tuple{wire::Key("id", &R::id),
                      wire::Key("firstName", &R::first_name),
                      wire::Key("lastName", &R::last_name),
                      wire::Key("language", &R::language),
                      wire::Key("email", &R::email),
                      wire::Key("supportToken", &R::support_token),
                      wire::Key("quota", &R::quota),
                      wire::Key("status", &R::status),
                      wire::Key("wrappedDefaultCollectionKey", &R::wrapped_default_collection_key),
                      wire::Key("currentPeriodEnd", &R::current_period_end),
                      wire::Key("cancellationAt", &R::cancellation_at),
                      wire::Key("cancellationByOwner", &R::cancellation_by_owner),
                      wire::Key("newsLetterEnabled", &R::news_letter_enabled),
                      wire::Key("featureFlags", &R::feature_flags)};
  }
};

struct ReferralRedemption {
  std::optional<std::string> first_name;
  int64_t bytes = 0;
  // Kept as text, so an unfamiliar status does not fail the decoding; code that compares it must
  // allow for values it does not know.
  std::string status;  // as the service names it
  base::Time date;

  static constexpr auto Fields() {
    using R = ReferralRedemption;
    return std::tuple{wire::Key("firstName", &R::first_name), wire::Key("bytes", &R::bytes),
                      wire::Key("status", &R::status), wire::Key("date", &R::date)};
  }
};

struct ReferralInfo {
  std::string code;
  std::string share_url;
  // Travels as "totalBonusBytes", so the key cannot be worked out from the member name.
  int64_t total_bonus = 0;
  int64_t bonus_bytes = 0;
  std::vector<ReferralRedemption> redemptions;

  static constexpr auto Fields() {
    using R = ReferralInfo;
    return std::tuple{wire::Key("code", &R::code), wire::Key("shareUrl", &R::share_url),
                      wire::Key("totalBonusBytes", &R::total_bonus),
                      wire::Key("bonusBytes", &R::bonus_bytes),
                      wire::Key("redemptions", &R::redemptions)};
  }
};

// Body of ApiClient::UpdateSettings. Just the flags put in the map are sent: one entry faceSync =
// true becomes {"featureFlags":{"faceSync":true}}.
struct ChangeFeatureSettingsRequest {
  // The settings the service keeps ("faceSync", "faceRecognition", "showGpsMap").
  std::map<std::string, bool> feature_flags;

  static constexpr auto Fields() {
    return std::tuple{wire::Key("featureFlags", &ChangeFeatureSettingsRequest::feature_flags)};
  }
};

}  // namespace brendolax::api
