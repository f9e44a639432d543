// The account service: the one component that turns a user's password into the account's
// keys. It logs in against the service, opens the key hierarchy of the login reply,
// stores the account with its keys, keeps the REST client's API key and base address in
// step with the stored login and environment, refreshes account, quota and referral
// information, and logs out at the service, in the media cache and in the library.
//
// It keeps no state of its own: what it knows lives in the settings and in the REST
// client. Its operations run on the caller's thread, from any thread; two logins at once
// are not prevented (the last store wins).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/account/account_records.h"
#include "core/api/api_client.h"
#include "core/api/keys.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/cache/cache.h"
#include "core/db/repo/repo.h"

namespace brendolax::account {

// The setting of the chosen environment ("PROD", "TEST", "LOCAL", "LOCALNONDOCKER").
inline constexpr std::string_view kEnvironmentSetting = "environment";
// How long a logout waits for the service to end the session: the local clearing is what
// counts, and a service that takes the connection but never answers must not hold it.
inline constexpr base::Duration kLogoutRequestTimeout = std::chrono::seconds(5);

class Service {
 public:
  // Use NewService, which brings the REST client in step with the settings first.
  Service(std::shared_ptr<api::ApiClient> client, std::shared_ptr<db::Repo> repo,
          std::shared_ptr<cache::Cache> cache, base::Logger logger);

  bool IsLoggedIn(const base::Context& ctx) const;
  // Nothing while nobody is logged in; an absent setting reads as empty text.
  std::optional<LocalAccountInfo> AccountInfo(const base::Context& ctx) const;
  // Nothing while nobody is logged in; an absent or unreadable figure reads as 0.
  std::optional<StorageQuota> QuotaInfo(const base::Context& ctx) const;
  // Refreshes names, language, support token, quota, feature settings (without
  // overwriting a local value waiting to be sent) and referral settings.
  base::Result<AccountRefresh> FetchCurrentAccountInfo(const base::Context& ctx) const;
  // The body of the service's version reply.
  base::Result<std::string> ServerInfo(const base::Context& ctx) const;

  // Derives the keys from the password (twice: for the auth token with the address as
  // typed, for the encryption key with the reply's), logs in, opens the reply and stores
  // the account in one transaction. Before that store nothing is stored, and the REST
  // client keeps the API key it had. `observer` may be null.
  base::Result<> Login(const base::Context& ctx, const std::string& email,
                       const std::string& password, const std::string& second_factor,
                       LoginObserver* observer) const;
  // Ends the session at the service (a failure there, or no answer within
  // kLogoutRequestTimeout, is only logged), empties the media cache and the library; the
  // errors of the last two are returned together. The REST client's API key is empty
  // afterwards.
  base::Result<> Logout(const base::Context& ctx) const;

  // Only while nobody is logged in, and only a known name; also points the REST client
  // at the environment.
  base::Result<> SetEnvironment(const base::Context& ctx, std::string_view env) const;
  std::string GetEnvironment(const base::Context& ctx) const;
  // "en-US", "de-DE" or "de-AT".
  base::Result<> SetLanguage(const base::Context& ctx, std::string_view language) const;
  std::string GetLanguage(const base::Context& ctx) const;

 private:
  base::Result<> UpdateReferralSettings(const base::Context& ctx) const;
  // Steps 8 to 12 of a login, once the reply is open: the API key, the account record, the
  // store, the referrals and the environment.
  base::Result<> StoreLogin(const base::Context& ctx, const api::LoginResponse& reply,
                            const api::DecryptedAccount& account) const;

  std::shared_ptr<api::ApiClient> client_;
  std::shared_ptr<db::Repo> repo_;
  std::shared_ptr<cache::Cache> cache_;
  base::Logger logger_;
};

// When an account is stored, gives its API key to the REST client; otherwise stores
// `environment` unless it is stored already (the REST client keeps the address it was built
// with), failing then on a name that is no environment and with the repository's error when
// it cannot store it.
base::Result<std::shared_ptr<Service>> NewService(std::shared_ptr<api::ApiClient> client,
                                                  std::shared_ptr<db::Repo> repo,
                                                  std::shared_ptr<cache::Cache> cache,
                                                  base::Logger logger,
                                                  std::string_view environment = "PROD");

}  // namespace brendolax::account
