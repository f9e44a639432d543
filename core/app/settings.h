// The user's preferences that change what is backed up and what the service is told:
// backup mode, photo ("camera") and video backup, backup over cellular, the map, the
// onboarding flag, the export folder and the face-clustering flag. Each lives as a text
// setting in the repository; this object adds a cache of the three values the intake
// reads for every medium, and the side effects of each change (work stopped or started,
// not-uploaded media of a type switched off removed, the local scan cursor cleared, the
// grid reloaded).
//
// Safe from any thread. The cache lock is never held across a call of the effects.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "core/app/session_seams.h"
#include "core/app/settings_effects.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"

namespace brendolax::app {

namespace setting {
inline constexpr std::string_view kBackupCellular = "backupCellular";
inline constexpr std::string_view kSyncOnboardingDone = "syncOnboardingDone";
inline constexpr std::string_view kFacesLastClustered = "facesLastClustered";
inline constexpr std::string_view kExportPath = "exportPath";
// Start time of the last complete scan of local media; empty makes the next scan whole.
inline constexpr std::string_view kLocalMediaCursor = "localMediaCursor";
}  // namespace setting

struct UploadSettings {
  db::BackupMode backup_mode;
  bool cellular = false;
  bool videos = false;
  bool camera = false;
  bool show_map = false;

  // "UploadSettings{BackupMode: all, Cellular: false, Videos: true, Camera: true, ShowMap: false}"
  std::string String() const;
};

class Settings final : public SettingsObject {
 public:
  Settings(base::Logger logger, std::shared_ptr<db::Repo> repo);

  // The core, once built; it must outlive this object. Null unlinks.
  void SetEffects(SettingsEffects* effects) { effects_.store(effects); }

  // Plain pass-throughs without side effects, for any key but the account's keys (which
  // read as empty and cannot be written) and, while logged in, the environment. An absent
  // text is empty; a boolean is on only for the exact text "true".
  std::string GetSettingString(std::string_view key) const;
  base::Result<> SetSettingString(std::string_view key, std::string_view value);
  bool GetSettingBool(std::string_view key) const;
  base::Result<> SetSettingBool(std::string_view key, bool value);

  // The cached mode, else the stored one, else "manual".
  db::BackupMode GetBackupMode() const;
  // "manual" or "all"; any other mode is a broken promise of the caller and stops the
  // program before anything changes.
  void SetBackupMode(std::string_view mode);

  bool IsCameraEnabled();
  bool IsVideoEnabled();
  bool IsBackupCellularEnabled() const;
  bool IsShowMapEnabled() const;
  bool IsSyncOnboardingDone() const;
  bool GetFacesLastClustered() const;
  std::string GetExportPath() const;

  void EnableCamera(bool enabled);
  void EnableVideo(bool enabled);
  void SetBackupCellular(bool enabled);
  // Also marks the value for the next push to the service.
  void SetShowMap(bool enabled);
  void SetSyncOnboardingDone(bool done);
  base::Result<> SetExportPath(std::string_view path);
  base::Result<> SetFacesLastClustered(bool clustered);

  UploadSettings GetUploadSettings();

  // Drops the cached values, so the next account starts from the stored ones.
  void Reset() override;

 private:
  // The cached switch, else the stored one (then cached).
  bool CachedSwitch(std::optional<bool>& slot, std::string_view key);
  void ClearLocalMediaCursor();
  // Removes the not-uploaded media of a type switched off; reloads the grid on success.
  void DeleteNotUploaded(int64_t media_type, std::string_view failed,
                         std::string_view deleted_message);
  SettingsEffects* effects() const { return effects_.load(); }

  base::Logger logger_;
  std::shared_ptr<db::Repo> repo_;
  std::atomic<SettingsEffects*> effects_{nullptr};

  mutable std::shared_mutex mu_;
  std::optional<db::BackupMode> backup_mode_;
  std::optional<bool> camera_enabled_;
  std::optional<bool> video_enabled_;
};

}  // namespace brendolax::app
