// What the settings screen shows of the account, the library and the stored settings,
// apart from the invite block and the logout flag.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace brendolax::screens {

struct SettingsValues {
  std::string email;
  std::string name;
  std::string support_token;
  std::string account_id;
  int64_t photos_count = 0;
  int64_t videos_count = 0;
  int64_t live_photos_count = 0;
  // Each sync folder by path, and whether it is backed up.
  std::map<std::string, bool> enabled_folders;
  bool automatic_backup = false;
  bool cellular_backup = false;
  bool videos_enabled = false;
  bool photos_enabled = false;
  bool map_enabled = false;
  bool sync_onboarding_done = false;
  bool backup_notifications = false;
  std::string version;
  int64_t storage_used = 0;
  int64_t total_storage = 0;
  std::string connection_type;
  std::string notification_time_on_this_day;  // as the shell sent it
  int64_t pending_uploads = 0;
};

}  // namespace brendolax::screens
