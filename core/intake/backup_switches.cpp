/*
 * Answers each question with a fresh read of the stored settings, so a changed switch counts from
 * the next call on.
 */
#include "core/intake/backup_switches.h"

#include "core/db/repo/setting_keys.h"

namespace brendolax::intake {

// Only the exact text "true" is on; "1" or "True" counts as off.
bool StoredBackupSwitches::IsOn(std::string_view key) const {
  return repo_->GetSetting(base::Context::Background(), key) == "true";
}

bool StoredBackupSwitches::IsCameraEnabled() { return IsOn(db::setting::kBackupCamera); }
bool StoredBackupSwitches::IsVideoEnabled() { return IsOn(db::setting::kBackupVideos); }
bool StoredBackupSwitches::IsBackupCellularEnabled() { return IsOn("backupCellular"); }

std::string StoredBackupSwitches::GetBackupMode() {
  return repo_->GetBackupMode(base::Context::Background());
}

}  // namespace brendolax::intake
