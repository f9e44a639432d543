/*
 * Answers questions about the stored account and changes its environment and language, with the
 * repository's settings as the one source of truth. NewService brings the REST client and the
 * settings in step before the service is handed out: a stored login supplies the API key,
 * otherwise the environment name is checked and stored. The readers ask the settings anew on each
 * call, so a login or logout shows at once. SetEnvironment is the one setter here that also
 * touches the REST client, and it does so only after the setting holds the new name.
 */
#include "core/account/account_service.h"

#include <array>

#include "core/api/environment.h"
#include "core/base/format.h"
#include "core/db/repo/setting_keys.h"

namespace brendolax::account {

namespace {

// Names are compared byte for byte, so "prod" is refused although "PROD" is known.
constexpr std::array<std::string_view, 4> kEnvironments = {"PROD", "TEST", "LOCAL",
                                                           "LOCALNONDOCKER"};
constexpr std::array<std::string_view, 3> kLanguages = {"en-US", "de-DE", "de-AT"};

// The size is a template parameter because the two lists differ in length, four environments and
// three languages.
template <size_t N>
bool OneOf(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view known : names) {
    if (name == known) return true;
  }
  return false;
}

}  // namespace

Service::Service(std::shared_ptr<api::ApiClient> client, std::shared_ptr<db::Repo> repo,
                 std::shared_ptr<cache::Cache> cache, base::Logger logger)
    : client_(std::move(client)),
      repo_(std::move(repo)),
      cache_(std::move(cache)),
      logger_(std::move(logger)) {}

// The login check comes first, so with a stored account the `environment` argument is neither
// checked nor stored: the environment of that login stays in force.
base::Result<std::shared_ptr<Service>> NewService(std::shared_ptr<api::ApiClient> client,
                                                  std::shared_ptr<db::Repo> repo,
                                                  std::shared_ptr<cache::Cache> cache,
                                                  base::Logger logger,
                                                  std::string_view environment) {
  const base::Context ctx = base::Context::Background();
  if (repo->IsLoggedIn(ctx)) {
    // A login reply without a key is stored as empty text, so a logged-in start may hand the
    // client an empty key.
    client->SetApiKey(repo->GetApiKey(ctx).value_or(""));
  } else if (!OneOf(kEnvironments, environment)) {
    return base::Errorf("invalid environment: %s", environment);
  } else if (repo->GetSetting(ctx, kEnvironmentSetting).value_or("") != environment) {
    // A start that changes nothing writes nothing.
    BX_TRY(repo->SetSetting(ctx, kEnvironmentSetting, environment));
  }
  return std::make_shared<Service>(std::move(client), std::move(repo), std::move(cache),
                                   std::move(logger));
}

bool Service::IsLoggedIn(const base::Context& ctx) const { return repo_->IsLoggedIn(ctx); }

// The values are placed by position, so their order here must follow the fields of
// LocalAccountInfo; as all are strings, a swap would compile unnoticed.
std::optional<LocalAccountInfo> Service::AccountInfo(const base::Context& ctx) const {
  if (!IsLoggedIn(ctx)) return std::nullopt;
  const auto setting = [&](std::string_view key) {
    return repo_->GetSetting(ctx, key).value_or("");
  };
  return LocalAccountInfo{setting(db::setting::kEmail),    setting(db::setting::kFirstName),
                          setting(db::setting::kLastName), setting(db::setting::kAccountId),
                          setting(db::setting::kLanguage), setting(db::setting::kSupportToken)};
}

// The available figure comes before the used one, as in StorageQuota; both are integers, so a swap
// would compile.
std::optional<StorageQuota> Service::QuotaInfo(const base::Context& ctx) const {
  if (!IsLoggedIn(ctx)) return std::nullopt;
  const auto figure = [&](std::string_view key) {
    return repo_->GetSettingInt(ctx, key).value_or(0);
  };
  return StorageQuota{figure(db::setting::kRemoteStorageAvailable),
                      figure(db::setting::kRemoteStorageUsed)};
}

base::Result<std::string> Service::ServerInfo(const base::Context& ctx) const {
  return client_->ServerInfo(ctx);
}

base::Result<> Service::SetEnvironment(const base::Context& ctx, std::string_view env) const {
  // The name is checked before the login, so an unknown name gets this message even while somebody
  // is logged in.
  if (!OneOf(kEnvironments, env)) return base::Errorf("invalid environment: %s", env);
  if (IsLoggedIn(ctx)) {
    return base::Error("cannot change environment after account is logged in, logout first");
  }
  // Every command names its environment: the one stored already is not written again, so that
  // a command that changes nothing writes nothing.
  if (GetEnvironment(ctx) != env && !repo_->SetSetting(ctx, kEnvironmentSetting, env)) {
    return base::Error("failed to set environment");
  }
  // Reached only when the setting holds `env`, so a failed write leaves the client's address
  // alone. It also runs when nothing had to be written, because the client may still have the
  // address it was built with.
  client_->SetBaseUrl(api::GetBaseUrlForEnv(env));
  return base::Ok();
}

std::string Service::GetEnvironment(const base::Context& ctx) const {
  return repo_->GetSetting(ctx, kEnvironmentSetting).value_or("");
}

// Works with or without a login. Unlike SetEnvironment it writes even when the stored value is the
// same already.
base::Result<> Service::SetLanguage(const base::Context& ctx, std::string_view language) const {
  if (!OneOf(kLanguages, language)) return base::Errorf("locale %s not supported", language);
  if (!repo_->SetSetting(ctx, db::setting::kLanguage, language)) {
    return base::Error("failed to set locale");
  }
  return base::Ok();
}

std::string Service::GetLanguage(const base::Context& ctx) const {
  return repo_->GetSetting(ctx, db::setting::kLanguage).value_or("");
}

}  // namespace brendolax::account
