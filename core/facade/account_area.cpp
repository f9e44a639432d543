/*
 * Answers the facade's account, server, storage and settings queries from the components it was
 * given. Many operations run their body inside guard_.GuardedTimed, and the getters among them
 * flatten its failure into an empty optional or string, so their callers get no error.
 * GetServerInfo, the raw settings, GetUserId and the endpoint override work without that guard.
 * CheckServiceAddress vets an address before OverrideApiEndpoint hands it to the API client.
 */
#include "core/facade/account_area.h"

#include "core/account/account_service.h"
#include "core/api/url.h"
#include "core/app/raw_setting_access.h"
#include "core/base/format.h"
#include "core/base/scope_exit.h"
#include "core/db/repo/setting_keys.h"
#include "core/utils/number/byte_size.h"
#include "core/utils/process/build_info.h"
#include "core/utils/run/timing.h"

namespace brendolax::facade {
namespace {

base::Context Bg() { return base::Context::Background(); }

}  // namespace

base::Result<> CheckServiceAddress(std::string_view address) {
  auto origin = api::OriginOf(address);
  // An address that does not parse and one without a host are refused alike, before the scheme is
  // looked at.
  if (!origin || origin->host.empty()) {
    return base::Errorf("invalid service address %q", address);
  }
  if (origin->scheme == "https") return base::Ok();
  if (origin->scheme == "http" && api::IsLoopbackHost(origin->host)) return base::Ok();
  return base::Errorf("refusing service address %q: https is required off the loopback",
                      api::RedactUrl(address));
}

ServerInfo AccountArea::GetServerInfo(const base::Context& ctx) {
  components_.logger().Debug("called ServerInfo");
  // The address is filled in before the request, so an offline record carries it too.
  ServerInfo info{.url = components_.base_url()};
  auto version = utils::MeasureDurationV(components_.logger(), "ServerInfo",
                                         [&] { return components_.account().ServerInfo(ctx); });
  if (version) {
    info.version = *version;
    info.online = true;
  } else {
    info.version = "offline (" + version.error().Message() + ")";
  }
  return info;
}

std::optional<AccountInfo> AccountArea::GetAccountInfo() {
  components_.logger().Debug("called AccountInfo");
  // The two layers tell a failure from an absent account: the Result fails when nobody is logged
  // in, and the inner optional is empty without a stored account. The caller sees nullopt for
  // both.
  auto info = guard_.GuardedTimed("AccountInfo", [&]() -> base::Result<std::optional<AccountInfo>> {
    // The invalidation step comes first when the body ends, then the guard's own.
    const base::ScopeExit at_end([this] { session_.HandleSessionInvalidation(); });
    if (auto logged_in = guard_.RequireLoggedIn(); !logged_in) {
      components_.logger().Warn("accountInfo", "err", logged_in.error());
      return logged_in.error();
    }
    auto stored = components_.account().AccountInfo(Bg());
    if (!stored) return std::nullopt;
    return AccountInfo{.email = stored->email,
                       .first_name = stored->first_name,
                       .last_name = stored->last_name,
                       .account_id = stored->account_id,
                       .support_token = stored->support_token};
  });
  return info ? *info : std::nullopt;
}

std::optional<StorageInfo> AccountArea::GetStorageInfo() {
  components_.logger().Debug("called StorageInfo");
  auto info = guard_.GuardedTimed("StorageInfo", [&]() -> base::Result<std::optional<StorageInfo>> {
    auto quota = components_.account().QuotaInfo(Bg());
    if (!quota) return std::nullopt;
    // With 1 GiB used and 4 GiB available the fraction is 0.25. The cast to double comes before
    // the division, which in integers would give 0.
    const int64_t used = quota->remote_storage_used;
    const int64_t available = quota->remote_storage_available;
    // Nothing available gives 0 rather than a division by zero.
    const double percent = available > 0 ? static_cast<double>(used) / available : 0;
    return StorageInfo{.storage_used_percent = percent,
                       .storage_available_bytes = available,
                       .storage_used_bytes = used,
                       .storage_available_human = utils::FormatBytes(available),
                       .storage_used_human = utils::FormatBytes(used)};
  });
  return info ? *info : std::nullopt;
}

std::optional<MediaInfo> AccountArea::GetMediaInfo() {
  components_.logger().Debug("called MediaInfo");
  auto info = guard_.GuardedTimed("MediaInfo", [&]() -> base::Result<std::optional<MediaInfo>> {
    // A failed query leaves the lambda here and ends as nullopt, whereas an empty library still
    // gives a record with zero counts.
    const db::SyncStats stats = BX_TRY(components_.repo()->GetSyncStats(Bg()));
    return MediaInfo{.photos = stats.photos,
                     .videos = stats.videos,
                     .live_photos = stats.live_photos,
                     .not_uploaded = stats.not_uploaded};
  });
  return info ? *info : std::nullopt;
}

VersionInfo AccountArea::GetVersionInfo() {
  const utils::BuildInfo build = utils::CurrentBuildInfo();
  return VersionInfo{.commit = build.commit,
                     .build_time = build.build_time,
                     .version = build.version,
                     .toolchain_version = build.toolchain_version};
}

base::Result<> AccountArea::SetLanguage(std::string_view locale) {
  components_.logger().Debug("setting locale", "locale", locale);
  return guard_.GuardedTimed("SetLanguage",
                             [&] { return components_.account().SetLanguage(Bg(), locale); });
}

std::string AccountArea::GetLanguage() {
  components_.logger().Debug("called GetLanguage");
  auto language = guard_.GuardedTimed("GetLanguage", [&]() -> base::Result<std::string> {
    // A missing setting counts as success with an empty text; the fallback after the guard covers
    // only a failure of the guarded call itself.
    return components_.repo()->GetSetting(Bg(), db::setting::kLanguage).value_or("");
  });
  return language.value_or("");
}

base::Result<> AccountArea::SetEnvironment(std::string_view name) {
  components_.logger().Debug("setting environment to " + std::string(name));
  return guard_.GuardedTimed("SetEnvironment", [&]() -> base::Result<> {
    // The switch must come first, because base_url() is read afterwards to build the crash
    // endpoint. If it fails, the crash handler keeps its old endpoint.
    BX_TRY(components_.account().SetEnvironment(Bg(), name));
    components_.crash_handler().SetEndpoint(components_.base_url() + "/api/v1/crash");
    return base::Ok();
  });
}

std::string AccountArea::GetEnvironment() {
  components_.logger().Debug("called GetEnvironment");
  auto env = guard_.GuardedTimed("GetEnvironment", [&]() -> base::Result<std::string> {
    // "PROD" stands in for a missing setting only. When the guarded call fails, the result is
    // empty instead.
    return components_.repo()->GetSetting(Bg(), account::kEnvironmentSetting).value_or("PROD");
  });
  return env.value_or("");
}

base::Result<> AccountArea::OverrideApiEndpoint(std::string_view address) {
  // A refused address returns here, so the client keeps its present one.
  BX_TRY(CheckServiceAddress(address));
  components_.api_client()->SetBaseUrl(std::string(address));
  return base::Ok();
}

std::string AccountArea::GetSetting(std::string_view key) {
  // A key that may not be read looks the same to the caller as an absent one.
  if (!app::MayReadRawSetting(key)) return "";
  return components_.repo()->GetSetting(Bg(), key).value_or("");
}

base::Result<> AccountArea::SetSetting(std::string_view key, std::string_view value) {
  // The check takes the repository as well as the key, since whether a write is allowed can depend
  // on stored state: "environment" is refused during a login and accepted after logout.
  BX_TRY(app::CheckRawSettingWrite(*components_.repo(), key));
  return components_.repo()->SetSetting(Bg(), key, value);
}

std::string AccountArea::GetUserId() {
  // The login is checked first, so a stored account alone does not yield an id.
  if (!components_.repo()->IsLoggedIn(Bg())) return "";
  auto stored = components_.account().AccountInfo(Bg());
  return stored ? stored->account_id : "";
}

}  // namespace brendolax::facade
