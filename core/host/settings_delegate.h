// The settings screen's way into the core: each toggle stored through the
// settings object where it has an operation for the key and through the
// repository otherwise (booleans as "true" and "false"), a sync folder switched
// on or off (rescanned at once when switched on), logging out, and the invite
// code with its QR image.
#pragma once

#include <optional>
#include <string>

#include "core/facade/brendolax_core.h"
#include "core/facade/view_model_set.h"
#include "core/viewmodels/screens/settings_delegate.h"

namespace brendolax::host {

// The toggle of the backup notifications; construction reads it back.
inline constexpr std::string_view kBackupNotificationSetting = "notification.backup";

class CoreSettingsDelegate final : public screens::SettingsDelegate {
 public:
  CoreSettingsDelegate(facade::BrendolaxCore& core, const facade::ViewModelSet& models)
      : core_(core), sources_(core.Sources()), models_(models) {}

  void AutomaticBackupChanged(bool automatic) override;
  void CellularBackupChanged(bool allowed) override;
  // "get sync directory %q: %w", "set sync directory %q enabled=%t: %w", or the
  // rescan's own error.
  base::Result<> FolderChanged(const std::string& path, bool enabled) override;
  // A broken list of redemptions is logged and gives fewer invitees.
  std::optional<screens::InviteCodeData> GetInviteCode() override;
  std::string GetInviteQRCode(const std::string& url) override;
  // Ends on the login screen, also when the logout failed.
  void LogoutRequested() override;
  void NotificationTimeChanged(const std::string& time) override;
  // Keys are compared exactly; unknown ones change nothing.
  void SettingChanged(const std::string& id, bool value) override;
  void SyncOnboardingDoneChanged(bool done) override;

 private:
  db::Repo& repo() const { return sources_.repo; }
  const base::Logger& logger() const { return sources_.logger; }

  facade::BrendolaxCore& core_;
  const facade::ScreenSources sources_;
  const facade::ViewModelSet& models_;
};

}  // namespace brendolax::host
