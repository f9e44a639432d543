/*
 * Reads and changes the user's preferences through the repository, and runs the work that a change
 * calls for. Backup mode and the camera and video switches are also cached in optionals under mu_;
 * the other settings are read from the repository each time. The setters of the cached three
 * update the cache first or right after storing, release the lock, and only then call the effects.
 * The effects pointer is null until SetEffects links it, so it is tested before each use.
 */
#include "core/app/settings.h"

#include <mutex>
#include <string>
#include <utility>

#include "core/app/raw_setting_access.h"
#include "core/base/context.h"
#include "core/base/format.h"
#include "core/base/stop.h"
#include "core/db/repo/setting_keys.h"

namespace brendolax::app {
namespace {

base::Context Bg() { return base::Context::Background(); }

// Passed to DeleteNotImportedByType, so these must agree with the type numbers the repository
// stores.
constexpr int64_t kMediaTypePhoto = 0;
constexpr int64_t kMediaTypeVideo = 1;

}  // namespace

std::string UploadSettings::String() const {
  return base::Sprintf(
      "UploadSettings{BackupMode: %s, Cellular: %t, Videos: %t, Camera: %t, ShowMap: %t}",
      backup_mode, cellular, videos, camera, show_map);
}

Settings::Settings(base::Logger logger, std::shared_ptr<db::Repo> repo)
    : logger_(std::move(logger)), repo_(std::move(repo)) {}

std::string Settings::GetSettingString(std::string_view key) const {
  // A secret key reads as empty text, the same answer as a failed read, so the caller cannot tell
  // them apart.
  if (!MayReadRawSetting(key)) return "";
  return repo_->GetSetting(Bg(), key).value_or("");
}

base::Result<> Settings::SetSettingString(std::string_view key, std::string_view value) {
  // A refused key returns here, before anything is stored. An accepted one goes straight to the
  // repository, past the cache and the effects.
  BX_TRY(CheckRawSettingWrite(*repo_, key));
  return repo_->SetSetting(Bg(), key, value);
}

bool Settings::GetSettingBool(std::string_view key) const {
  return MayReadRawSetting(key) && repo_->GetSettingBool(Bg(), key);
}

base::Result<> Settings::SetSettingBool(std::string_view key, bool value) {
  BX_TRY(CheckRawSettingWrite(*repo_, key));
  return repo_->SetSettingBool(Bg(), key, value);
}

db::BackupMode Settings::GetBackupMode() const {
  std::shared_lock lock(mu_);
  if (backup_mode_) return *backup_mode_;
  // The stored mode is not cached here: only SetBackupMode fills the slot, and until then each
  // call asks the repository.
  return repo_->GetBackupMode(Bg());
}

void Settings::SetBackupMode(std::string_view mode) {
  logger_.Debug("called SetBackupMode", "mode", mode);
  if (mode != db::kBackupModeManual && mode != db::kBackupModeAll) {
    base::StopProgram("invalid backup mode");
  }
  // A failed write is logged and the change goes on, so the new mode holds in memory until the
  // next change or Reset.
  if (auto moved = repo_->SetBackupMode(Bg(), db::BackupMode(mode)); !moved) {
    logger_.Error("failed to toggle backup mode in database", "err", moved.error());
  }
  {
    // The lock ends with this block. An effect that came back to read the mode would otherwise
    // wait for a lock its own thread holds.
    std::unique_lock lock(mu_);
    backup_mode_ = db::BackupMode(mode);
  }
  SettingsEffects* fx = effects();
  if (!fx) return;
  if (mode == db::kBackupModeManual) {
    logger_.Debug("stopping sync tasks");
    fx->StopSync();
  }
  fx->TriggerGridReload();
}

// The slot must be one of the members guarded by mu_. It is looked up under the shared lock, and
// only an empty one costs a repository read.
bool Settings::CachedSwitch(std::optional<bool>& slot, std::string_view key) {
  {
    std::shared_lock lock(mu_);
    if (slot) return *slot;
  }
  // Read with no lock held, so a slow database does not block other readers or a setter.
  const bool stored = repo_->GetSettingBool(Bg(), key);
  // A shared lock cannot be upgraded, so the slot may have been filled in between. If
  // EnableCamera(false) ran after true was read above, the slot holds false and false is returned.
  std::unique_lock lock(mu_);
  // A change made meanwhile wins over the value read before it.
  if (!slot) slot = stored;
  return *slot;
}

bool Settings::IsCameraEnabled() {
  return CachedSwitch(camera_enabled_, db::setting::kBackupCamera);
}

bool Settings::IsVideoEnabled() {
  logger_.Debug("called IsVideoEnabled");
  return CachedSwitch(video_enabled_, db::setting::kBackupVideos);
}

bool Settings::IsBackupCellularEnabled() const {
  return repo_->GetSettingBool(Bg(), setting::kBackupCellular);
}

bool Settings::IsShowMapEnabled() const {
  return repo_->GetSettingBool(Bg(), db::setting::kShowMap);
}

bool Settings::IsSyncOnboardingDone() const {
  logger_.Debug("called IsSyncOnboardingDone");
  return repo_->GetSettingBool(Bg(), setting::kSyncOnboardingDone);
}

bool Settings::GetFacesLastClustered() const {
  logger_.Debug("called GetFacesLastClustered");
  return repo_->GetSettingBool(Bg(), setting::kFacesLastClustered);
}

std::string Settings::GetExportPath() const { return GetSettingString(setting::kExportPath); }

void Settings::ClearLocalMediaCursor() {
  if (auto cleared = repo_->SetSetting(Bg(), setting::kLocalMediaCursor, ""); !cleared) {
    logger_.Error("failed to reset local media cursor", "err", cleared.error());
  }
}

void Settings::DeleteNotUploaded(int64_t media_type, std::string_view failed,
                                 std::string_view deleted_message) {
  auto deleted = repo_->DeleteNotImportedByType(Bg(), media_type);
  if (!deleted) {
    logger_.Error(failed, "err", deleted.error());
    return;
  }
  logger_.Debug(deleted_message, "cnt", *deleted);
  // Reloads after any successful deletion, even one that removed no rows.
  if (SettingsEffects* fx = effects()) fx->TriggerGridReload();
}

// Does not compare with the stored value: switching on twice clears the cursor twice, and
// switching off twice deletes twice.
void Settings::EnableCamera(bool enabled) {
  logger_.Debug("called EnableCamera", "enabled", enabled);
  {
    std::unique_lock lock(mu_);
    camera_enabled_ = enabled;
  }
  (void)repo_->SetSettingBool(Bg(), db::setting::kBackupCamera, enabled);
  SettingsEffects* fx = effects();
  if (enabled) {
    logger_.Debug("resetting local media cursor due to re-enabled setting");
    // Photos passed over while the switch was off may be older than the cursor; only a whole scan
    // finds them again.
    ClearLocalMediaCursor();
    if (fx) fx->TriggerGridReload();
    return;
  }
  // The runs are told to stop before the photos they work on are removed.
  if (fx) fx->StopSync();
  DeleteNotUploaded(kMediaTypePhoto, "failed to delete not imported photos",
                    "deleted not imported photos due to disabled setting");
}

void Settings::EnableVideo(bool enabled) {
  logger_.Debug("called EnableVideo", "enabled", enabled);
  // Read before the change, and from the repository, because the cache is about to take the new
  // value.
  const bool stored = repo_->GetSettingBool(Bg(), db::setting::kBackupVideos);
  {
    std::unique_lock lock(mu_);
    video_enabled_ = enabled;
  }
  SettingsEffects* fx = effects();
  // The same value again, on or off, writes nothing, stops nothing and deletes nothing; it only
  // asks for a whole scan and a reload.
  if (stored == enabled) {
    logger_.Warn("enable video already has this value", "enabled", enabled);
    ClearLocalMediaCursor();
    if (fx) fx->TriggerGridReload();
    return;
  }
  (void)repo_->SetSettingBool(Bg(), db::setting::kBackupVideos, enabled);
  if (enabled) {
    ClearLocalMediaCursor();
    if (fx) fx->TriggerGridReload();
    return;
  }
  if (fx) fx->StopSync();
  DeleteNotUploaded(kMediaTypeVideo, "failed to delete not imported videos",
                    "deleted not imported video due to disabled setting");
}

void Settings::SetBackupCellular(bool enabled) {
  logger_.Debug("called SetBackupCellular", "enabled", enabled);
  // Skips only the needless write; the check of running uploads below happens either way.
  if (repo_->GetSettingBool(Bg(), setting::kBackupCellular) != enabled) {
    (void)repo_->SetSettingBool(Bg(), setting::kBackupCellular, enabled);
  } else {
    logger_.Warn("called SetBackupCellular with same value", "enabled", enabled);
  }
  SettingsEffects* fx = effects();
  // Must follow the write, since ShouldUpload depends on the cellular setting. On Wi-Fi it stays
  // true and the uploads go on; on cellular it turns false and they stop.
  if (!enabled && fx && !fx->ShouldUpload()) fx->StopUploads();
}

void Settings::SetShowMap(bool enabled) {
  logger_.Debug("called SetShowMap", "enabled", enabled);
  SettingsEffects* fx = effects();
  // If the value cannot be stored, it is neither marked nor sent.
  if (auto stored = repo_->SetSettingBool(Bg(), db::setting::kShowMap, enabled); !stored) {
    logger_.Error("failed to set show map", "err", stored.error());
    if (fx) fx->OnInternalError(stored.error());
    return;
  }
  const std::string key[] = {std::string(db::setting::kShowMap)};
  // Marked before the sync starts, because a push picks up only dirty settings. A failed mark is
  // logged and the sync starts all the same.
  if (auto marked = repo_->SetSettingsDirty(Bg(), key, true); !marked) {
    logger_.Error("failed to mark show map for sending", "err", marked.error());
  }
  // The sync's remote pass sends it.
  if (fx) fx->StartSync();
}

void Settings::SetSyncOnboardingDone(bool done) {
  logger_.Debug("called SetSyncOnboardingDone", "enabled", done);
  (void)repo_->SetSettingBool(Bg(), setting::kSyncOnboardingDone, done);
}

base::Result<> Settings::SetExportPath(std::string_view path) {
  return repo_->SetSetting(Bg(), setting::kExportPath, path);
}

base::Result<> Settings::SetFacesLastClustered(bool clustered) {
  logger_.Debug("called SetFacesLastClustered", "clustered", clustered);
  return repo_->SetSettingBool(Bg(), setting::kFacesLastClustered, clustered);
}

// The values are read one after another, not as one snapshot, so a change made meanwhile may show
// in some fields only.
UploadSettings Settings::GetUploadSettings() {
  return UploadSettings{.backup_mode = GetBackupMode(),
                        .cellular = IsBackupCellularEnabled(),
                        .videos = IsVideoEnabled(),
                        .camera = IsCameraEnabled(),
                        .show_map = IsShowMapEnabled()};
}

void Settings::Reset() {
  // One exclusive lock covers all three slots. The stored settings are untouched; the switches are
  // cached again on their next read.
  std::unique_lock lock(mu_);
  backup_mode_.reset();
  camera_enabled_.reset();
  video_enabled_.reset();
}

}  // namespace brendolax::app
