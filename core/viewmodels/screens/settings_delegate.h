// The settings view model's way into the core, installed by the core with SetDelegate.
// The change a forward reports is already in the view model's state when the core hears
// of it; only FolderChanged, GetInviteCode and GetInviteQRCode answer something the view
// model uses. No call is made while the view model's lock is held.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/error.h"

namespace brendolax::screens {

struct InviteeData {
  std::string name;  // empty for a deleted user
  int64_t bonus_bytes = 0;
  std::string status;  // the service's word: pending, rewarded, expired, revoked…
  std::string date;    // year-month-day
};

struct InviteCodeData {
  std::string code;
  std::string url;
  int64_t bonus_bytes = 0;  // per redeemed invitation
  int64_t total_bonus_bytes = 0;
  std::vector<InviteeData> invitees;
};

class SettingsDelegate {
 public:
  virtual ~SettingsDelegate() = default;
  virtual void AutomaticBackupChanged(bool automatic) = 0;
  // On the toggling thread, after the state was pushed.
  virtual void CellularBackupChanged(bool allowed) = 0;
  // On the toggling thread, after the state was pushed; the error is the toggle's result.
  virtual base::Result<> FolderChanged(const std::string& path, bool enabled) = 0;
  // Nothing when the account has no invite data.
  virtual std::optional<InviteCodeData> GetInviteCode() = 0;
  // The QR image of the address; empty on failure.
  virtual std::string GetInviteQRCode(const std::string& url) = 0;
  virtual void LogoutRequested() = 0;
  virtual void NotificationTimeChanged(const std::string& time) = 0;
  // "showMap", "backupCamera", "backupVideos" and "notification.backup".
  virtual void SettingChanged(const std::string& id, bool value) = 0;
  virtual void SyncOnboardingDoneChanged(bool done) = 0;
};

}  // namespace brendolax::screens
