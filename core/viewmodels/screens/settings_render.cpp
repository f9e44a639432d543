/*
 * Turns the settings values, the logout flag and an optional invite block into the protobuf state
 * that the settings screen shows. It keeps nothing between calls: the same input and translator
 * texts give the same state. Two small helpers append toggles and media counts, so the order of
 * the calls is the order on the screen.
 */
#include "core/viewmodels/screens/settings_render.h"

#include <string_view>

#include "core/base/unicode.h"
#include "core/utils/image/truncate.h"
#include "core/utils/number/byte_size.h"

namespace brendolax::screens {
namespace {

// The id is what a toggle event sends back to SettingsViewModel::ToggleSetting, so it must match
// an entry of the toggle table there or be a folder path.
void AddToggle(google::protobuf::RepeatedPtrField<ToggleSetting>& list, std::string_view id,
               std::string name, bool value) {
  ToggleSetting* toggle = list.Add();
  toggle->set_id(std::string(id));
  toggle->set_name(std::move(name));
  toggle->set_value(value);
}

void AddCount(SettingsState& state, std::string type, int64_t count) {
  MediaCount* entry = state.add_media_counts();
  entry->set_media_type(std::move(type));
  // The state carries 32-bit counts, so the value has to fit into int32_t.
  entry->set_count(static_cast<int32_t>(count));
}

}  // namespace

// The percentage is cut, not rounded: 999 of 1000 bytes gives 99, and 1500 of 1000 gives 150. A
// total of zero or less gives 0, which also avoids the division by zero.
SettingsState RenderSettingsState(const SettingsValues& v, bool logout_loading,
                                  const InviteCode* invite, const Translate& t) {
  SettingsState s;
  s.set_connection_type(v.connection_type);
  s.set_email(v.email);
  s.set_name(v.name);
  s.set_support_token(v.support_token);
  s.set_account_id(v.account_id);
  s.set_version(v.version);
  s.set_storage_usage(utils::FormatBytes(v.storage_used) + " / " +
                      utils::FormatBytes(v.total_storage));
  // Not limited to 100: an account over its quota shows how far over.
  s.set_storage_usage_percent(v.total_storage > 0
                                  ? utils::TruncateToInt(static_cast<double>(v.storage_used) /
                                                         static_cast<double>(v.total_storage) * 100)
                                  : 0);
  AddCount(s, t("Photos"), v.photos_count);
  AddCount(s, t("Videos"), v.videos_count);
  AddCount(s, t("MotionPhotos"), v.live_photos_count);
  AddToggle(*s.mutable_backup_settings(), "backupMode", t("AutomaticBackup"), v.automatic_backup);
  AddToggle(*s.mutable_backup_settings(), "backupCellular", t("CellularBackup"), v.cellular_backup);
  AddToggle(*s.mutable_media_settings(), "backupCamera", t("Photos"), v.photos_enabled);
  AddToggle(*s.mutable_media_settings(), "backupVideos", t("Videos"), v.videos_enabled);
  AddToggle(*s.mutable_privacy_settings(), "showMap", t("ShowMap"), v.map_enabled);
  // The map is ordered by path in byte order already. A path that is not UTF-8 cannot
  // travel in the state; it shows without its invalid bytes.
  for (const auto& [path, enabled] : v.enabled_folders) {
    // The cleaned path serves as both the toggle's id and its label.
    const std::string shown = base::ValidUtf8(path);
    AddToggle(*s.mutable_enabled_folders(), shown, shown, enabled);
  }
  s.set_sync_onboarding_done(v.sync_onboarding_done);
  // The same field also feeds the "backupMode" toggle above, so the two agree within one state.
  s.set_automatic_backup(v.automatic_backup);
  s.set_is_logout_loading(logout_loading);
  s.set_notificationtimeonthisday(v.notification_time_on_this_day);
  ToggleSetting* notifications = s.mutable_backupnotifications();
  notifications->set_id("notification.backup");
  notifications->set_name(t("BackupNotification"));
  notifications->set_value(v.backup_notifications);
  s.set_pending_uploads(static_cast<int32_t>(v.pending_uploads));
  // The block is copied into the state. With nullptr the field stays unset, and has_invite_code()
  // tells the screen that there is none.
  if (invite) *s.mutable_invite_code() = *invite;
  return s;
}

}  // namespace brendolax::screens
