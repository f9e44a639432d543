/*
 * Carries the settings screen's changes to the core's settings object, the repository or the sync
 * folders, and builds the invite data from stored settings. Calls run with the background context,
 * as the screen passes none. FolderChanged returns its errors to the caller, while the methods
 * without a result log the failures they check for. Logging out also moves the app to another
 * screen through the view models.
 */
#include "core/host/settings_delegate.h"

#include <nlohmann/json.hpp>

#include "core/app/settings.h"
#include "core/base/format.h"
#include "core/base/time.h"
#include "core/db/repo/setting_keys.h"

namespace brendolax::host {
namespace {

base::Context Bg() { return base::Context::Background(); }

// "2024-03-05T10:00:00+01:00" gives "2024-03-05": the date in the time's own
// offset.
std::string RedemptionDate(const std::string& rfc3339) {
  // The check comes first because substr would cut a date out of any text. Nothing is converted to
  // UTC: "2024-03-05T00:30:00+01:00" stays 2024-03-05, though in UTC it is still the 4th.
  if (!base::Time::ParseRFC3339(rfc3339)) return {};
  return rfc3339.substr(0, 10);
}

// The name may be missing or null and then stays empty. The other fields are required: a missing
// one or a wrong type throws a JSON exception, which GetInviteCode catches.
screens::InviteeData DecodeRedemption(const nlohmann::json& record) {
  screens::InviteeData invitee;
  if (const auto name = record.find("firstName"); name != record.end() && !name->is_null()) {
    invitee.name = name->get<std::string>();
  }
  invitee.bonus_bytes = record.at("bytes").get<int64_t>();
  invitee.status = record.at("status").get<std::string>();
  invitee.date = RedemptionDate(record.at("date").get<std::string>());
  return invitee;
}

}  // namespace

void CoreSettingsDelegate::AutomaticBackupChanged(bool automatic) {
  core_.Settings().SetBackupMode(automatic ? "all" : "manual");
}

void CoreSettingsDelegate::CellularBackupChanged(bool allowed) {
  core_.Settings().SetBackupCellular(allowed);
}

base::Result<> CoreSettingsDelegate::FolderChanged(const std::string& path, bool enabled) {
  base::Result<db::SyncFolder> folder = repo().GetSyncDirectoryByName(Bg(), path);
  if (!folder) return base::Errorf("get sync directory %q: %w", path, folder.error());
  if (auto stored = repo().SetSyncDirectoryEnabled(Bg(), folder->id, enabled); !stored) {
    return base::Errorf("set sync directory %q enabled=%t: %w", path, enabled, stored.error());
  }
  // The order matters: the flag is stored, then the allowed buckets are invalidated, and only then
  // is the folder rescanned. A rescan that fails leaves the folder switched on.
  core_.InvalidateAllowedBuckets();
  if (!enabled) return base::Ok();
  return core_.RescanFolder(Bg(), path);
}

std::optional<screens::InviteCodeData> CoreSettingsDelegate::GetInviteCode() {
  db::Repo& r = repo();
  const std::string code = r.GetSetting(Bg(), db::setting::kReferralCode).value_or("");
  const std::string url = r.GetSetting(Bg(), db::setting::kReferralShareUrl).value_or("");
  // Both parts are needed for an invitation; missing bonus figures merely count as 0.
  if (code.empty() || url.empty()) return std::nullopt;

  screens::InviteCodeData data{
      .code = code,
      .url = url,
      .bonus_bytes = r.GetSettingInt(Bg(), db::setting::kReferralBonusBytes).value_or(0),
      .total_bonus_bytes = r.GetSettingInt(Bg(), db::setting::kReferralTotalBonusBytes).value_or(0),
  };
  const std::optional<std::string> stored = r.GetSetting(Bg(), db::setting::kReferralRedemptions);
  if (!stored) return data;
  try {
    const nlohmann::json records = nlohmann::json::parse(*stored);
    // Thrown to reach the handler below, since looping over a JSON object would visit its values
    // as if they were records.
    if (!records.is_array()) throw nlohmann::json::type_error::create(302, "not an array", nullptr);
    // Records are added one by one, so those before a broken one are kept: if the second of three
    // fails, one invitee remains.
    for (const nlohmann::json& record : records) data.invitees.push_back(DecodeRedemption(record));
  } catch (const nlohmann::json::exception& e) {
    logger().Error("failed to decode referral redemptions", "error", e.what());
  }
  return data;
}

std::string CoreSettingsDelegate::GetInviteQRCode(const std::string& url) {
  base::Result<std::vector<uint8_t>> image = core_.GenerateQrCode(url);
  if (!image) {
    logger().Error("failed to generate invite QR code", "error", image.error());
    return {};
  }
  // The string carries raw image bytes, zeros included, so it must be used with its length and not
  // as text.
  return std::string(image->begin(), image->end());
}

void CoreSettingsDelegate::LogoutRequested() {
  if (auto out = core_.Logout(); !out) logger().Error("logout failed", "error", out.error());
  logger().Info("logout finished");
  // The last argument resets the back stack, so going back does not lead into the logged-out
  // session's screens.
  models_.app->NavigateTo("/login", "", true);
}

void CoreSettingsDelegate::NotificationTimeChanged(const std::string& time) {
  if (auto stored = repo().SetSetting(Bg(), "notification.onThisDay", time); !stored) {
    logger().Error("failed to set notification time", "error", stored.error());
  }
}

void CoreSettingsDelegate::SettingChanged(const std::string& id, bool value) {
  if (id == "showMap") {
    core_.Settings().SetShowMap(value);
  } else if (id == "backupCamera") {
    core_.Settings().EnableCamera(value);
  } else if (id == "backupVideos") {
    core_.Settings().EnableVideo(value);
  } else if (id == kBackupNotificationSetting) {
    // The setting's id is also the key it is stored under.
    if (auto stored = repo().SetSettingBool(Bg(), id, value); !stored) {
      logger().Error("failed to set backup notifications", "error", stored.error());
    }
  }
}

void CoreSettingsDelegate::SyncOnboardingDoneChanged(bool done) {
  (void)repo().SetSettingBool(Bg(), app::setting::kSyncOnboardingDone, done);
}

}  // namespace brendolax::host
