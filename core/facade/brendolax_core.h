// The facade of the core library: the one object a shell or the command line
// builds per process and reaches every service through. It owns the shared core
// and the areas and forwards to them; the operations here are its life:
// construction, close, logout, the development resets, session invalidation and
// the crash entry points.
//
// Every guarded operation logs "called <name>" at DEBUG, runs under the core's
// operation guard (a stop inside it is recorded, never ends the process) and
// ends with the invalidation step when the service rejected the stored key.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/media_metadata.h"
#include "core/app/core.h"
#include "core/app/feature_flags.h"
#include "core/app/settings.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/facade/facade_areas.h"
#include "core/facade/list_records.h"
#include "core/facade/log_list.h"
#include "core/facade/share_area.h"
#include "core/platform/platform.h"
#include "core/sharing/collection_records.h"
#include "core/sharing/share_records.h"
#include "core/viewmodels/screens/settings_view_model.h"
#include "core/viewmodels/screens/sync_view_model.h"

namespace brendolax::facade {

// The error of the development resets outside the local environment.
inline constexpr std::string_view kLocalTestingOnly = "this call is for local testing only";

// What RecordCrash logs at: eight above ERROR, so that no level filter drops
// it.
inline constexpr base::Level kLevelCrash = base::kLevelError + 8;

class BrendolaxCore {
 public:
  ~BrendolaxCore();  // Close
  BrendolaxCore(const BrendolaxCore&) = delete;
  BrendolaxCore& operator=(const BrendolaxCore&) = delete;

  // The shared core the areas work over.
  app::Core& core() const { return *core_; }
  // The areas, for the host's delegates.
  FacadeAreas& areas() const { return *areas_; }

  // Ends the web service (at most 10 s), the cache worker, every run and every
  // thread of the areas, the log file and the library; returns the library's
  // error. The last call on a facade; a second call returns no error and does
  // nothing.
  base::Result<> Close();
  // Back to the login; while an account is stored also a fresh cache worker,
  // the sync ended, the crash context emptied and the account logged out (whose
  // error returns).
  base::Result<> Logout();
  // For the local development server only: the service's account reset, then
  // the local one.
  base::Result<> ResetAccount(const base::Context& ctx);
  // For the local development server only: empties the library of everything
  // synchronised, the watched folders included; the login stays.
  base::Result<> ResetAccountLocally(const base::Context& ctx);
  bool IsLoggedIn();

  // The service rejected the stored key (called on the request's thread).
  void SessionInvalidated() { core_->SessionInvalidated(); }
  void RegisterSessionInvalidatedObserver(
      std::shared_ptr<app::SessionInvalidatedObserver> observer) {
    core_->RegisterSessionInvalidatedObserver(std::move(observer));
  }

  // A crash the shell caught: recorded as an event and sent; never fails.
  base::Result<> ReportCrash(std::string_view message, std::string_view stack_trace);
  // A line the shell wants kept: logged at kLevelCrash, then the log file is
  // closed so the line reaches the disk (the next line opens it again).
  void RecordCrash(std::string_view message);

  // A login running on behalf of a screen: its context, cancelled by
  // CancelActiveLogin until the login that registered it clears it with the id
  // returned here. Two logins at once each clear only their own.
  int64_t SetActiveLogin(base::CancellableContext login);
  void ClearActiveLogin(int64_t id);
  // Cancels every pending login request.
  void CancelActiveLogin();

  // ---- The areas' operations (forwarded in brendolax_core_operations.cpp) ----

  // The JPEG of a QR code of `text`, timed as "GenerateQrCode".
  base::Result<std::vector<uint8_t>> GenerateQrCode(std::string_view text);
  // Asked for while nobody is logged in, it is logged at ERROR and still given.
  app::Settings& Settings();
  app::FeatureFlags& FeatureFlags();
  app::Preferences& Preferences() { return areas_->preferences(); }

  facade::ServerInfo ServerInfo(const base::Context& ctx);
  std::optional<facade::AccountInfo> AccountInfo();
  std::optional<facade::StorageInfo> StorageInfo();
  std::optional<facade::MediaInfo> MediaInfo();
  facade::VersionInfo VersionInfo();
  base::Result<> SetLanguage(std::string_view locale);
  std::string GetLanguage();
  base::Result<> SetEnvironment(std::string_view name);
  std::string GetEnvironment();
  // https, or http on the loopback only.
  base::Result<> OverrideApiEndpoint(std::string_view address);
  std::string GetRegisterLink();
  std::string GetForgotPasswordLink();
  // Never the account's keys; not the environment while logged in.
  base::Result<> SetSetting(std::string_view key, std::string_view value);
  std::string GetSetting(std::string_view key);
  std::string GetUserId();
  bool TracingEnabled() const { return true; }

  base::Result<> Login(const std::string& email, const std::string& password);
  base::Result<> LoginTOTP(const std::string& email, const std::string& password,
                           const std::string& code);
  base::Result<> LoginWithContext(const base::Context& ctx, const std::string& email,
                                  const std::string& password, const std::string& code);
  void LoginAsync(const base::Context& ctx, const std::string& email, const std::string& password,
                  std::shared_ptr<LoginCallback> callback);
  void LoginWithTOTPAsync(const base::Context& ctx, const std::string& email,
                          const std::string& password, const std::string& code,
                          std::shared_ptr<LoginCallback> callback);

  base::Result<> RegisterDesktopSyncObserver(std::shared_ptr<app::DesktopSyncObserver> observer);
  base::Result<> UnregisterDesktopSyncObserver(const app::DesktopSyncObserver& observer);
  base::Result<> RegisterGridObserver(std::shared_ptr<app::GridObserver> observer);
  base::Result<> UnregisterGridObserver(const app::GridObserver& observer);
  base::Result<LogList> GetLogs(base::Level min_level);
  base::Result<> ClearLogs();
  void InsertLog(base::Level level, std::string_view message);
  KeyValueList CoreState();
  std::vector<KeyValue> CoreStateListe();

  base::Result<> AddToBackup(int64_t id);
  base::Result<> AddToBackupBulk(const IDList& ids);
  base::Result<SyncDirectoryList> GetMediaSourceSyncDirectories(const base::Context& ctx);
  base::Result<> SetMediaSourceSyncDirectoryEnabled(const base::Context& ctx, int64_t id,
                                                    bool enabled);
  base::Result<> AddLocalMediaItem(const base::Context& ctx, const std::string& local_reference,
                                   const std::string& date_time, int64_t media_type,
                                   const std::string& collection);
  base::Result<> AddLocalMediaItemWithFileName(const base::Context& ctx,
                                               const std::string& local_reference,
                                               const std::string& file_name,
                                               const std::string& date_time, int64_t media_type,
                                               const std::string& collection);
  base::Result<> AddLocalMediaItemToBackup(const base::Context& ctx,
                                           const std::string& local_reference,
                                           const std::string& date_time, int64_t media_type,
                                           const std::string& collection);
  base::Result<db::SyncFolder> AddSyncDirectory(const base::Context& ctx, const std::string& path);
  // Whether a folder was stored under exactly this text; none is no failure.
  base::Result<bool> RemoveSyncDirectory(const base::Context& ctx, const std::string& path);
  base::Result<> UpdateSyncDirectoryLastScan(const base::Context& ctx, int64_t id, base::Time at);
  base::Result<> UpdateSyncDirectory(const base::Context& ctx, const db::SyncFolder& folder);
  base::Result<std::vector<db::SyncFolder>> GetSyncDirectories(const base::Context& ctx);
  void DeleteSyncDirectory(const base::Context& ctx, int64_t id);
  std::string GetFilenameByMediaId(const base::Context& ctx, int64_t id);
  void StartFirstSync(const base::Context& ctx);
  void SetConnectionType(const std::string& type);
  // The sync and upload runs as the command line drives them; each start is ignored while its
  // run is active, each wait returns at once when none is.
  void WaitForSync();
  void StartUploads();
  void StopUploads();
  void WaitForUploads();
  base::Result<> ResetUploadErrors();
  // The sync run's body on the caller's thread, whether or not a run is going.
  void StartSyncBlocking(const base::Context& ctx);
  // A Takeout entry into the library: its collections unfiltered, its sidecar's record kept.
  base::Result<> AddLocalMediaItemWithMetaData(const base::Context& ctx,
                                               const std::string& local_reference,
                                               const std::string& date_time, int media_type,
                                               const std::vector<std::string>& collections,
                                               const std::optional<api::MediaMetaData>& metadata,
                                               bool liked);
  // A collection for every name no active collection bears yet; not timed.
  base::Result<> InsertNewCollections(const base::Context& ctx,
                                      std::span<const sharing::LocalCollectionInfo> infos);
  // Every medium the service holds into its trash, or its trash emptied, page by page of the
  // service's feed; how many media were sent, or the first failure.
  base::Result<int64_t> TrashAll(const base::Context& ctx);
  base::Result<int64_t> EmptyTrashSync(const base::Context& ctx);
  // The intake the host hands its sync, settings, app and onboarding view models to.
  intake::CoreIntake& Intake() { return areas_->intake(); }
  // The whole library decrypted into `target` (timed as "ExportCtx"); a stop inside reaches the
  // caller.
  base::Result<sharing::DownloadReport> ExportCtx(const base::Context& ctx,
                                                  const std::string& target,
                                                  app::AsyncTaskObserver& observer);

  // ---- What the screens' delegates use (brendolax_core_screens.cpp) ----

  base::Result<sharing::Share> OpenShare(const base::Context& ctx, const std::string& link);
  base::Result<> ReceiveShare(const base::Context& ctx, const std::string& link);
  base::Result<sharing::ShareResult> CreateAdHocShareSync(const base::Context& ctx,
                                                          sharing::ShareParameters& params);
  base::Result<sharing::ShareResult> CreateCollectionShareSync(
      const base::Context& ctx, sharing::ShareCollectionParameters& params);
  // Pulls the received shares now, the hub told of the collections they bring.
  base::Result<> SyncReceivedShares(const base::Context& ctx);
  // Fails until a source is set.
  base::Result<ShareableFile> GetShareableFile(int64_t media_id, std::string_view representation);
  void SetShareableFileSource(ShareableFileSource source);
  // How a share uploads a medium the service lacks; until set, such a share fails.
  void SetMediumUploader(ShareArea::MediumUploader uploader);
  void StartSync();
  void InvalidateAllowedBuckets();
  base::Result<> RescanFolder(const base::Context& ctx, const std::string& directory);
  void RequestCache(int64_t media_id, std::string representation);
  // The settings screen (and the sync screen's connection type) from the account now.
  void RefreshSettingsViewModel(screens::SettingsViewModel* settings, screens::SyncViewModel* sync);

 private:
  friend base::Result<std::unique_ptr<BrendolaxCore>> NewBrendolaxCore(
      std::shared_ptr<platform::Platform>, app::CoreOptions);
  explicit BrendolaxCore(std::unique_ptr<app::Core> core)
      : core_(std::move(core)), areas_(std::make_unique<FacadeAreas>(*core_)) {}

  // The stored environment is "LOCAL", else kLocalTestingOnly.
  base::Result<> RequireLocalEnvironment(const base::Context& ctx) const;

  std::unique_ptr<app::Core> core_;
  // Destroyed before the core, after its Close has joined the areas' threads.
  std::unique_ptr<FacadeAreas> areas_;
  std::mutex login_mu_;  // guards the two below
  int64_t last_login_id_ = 0;
  std::map<int64_t, base::CancellableContext> logins_;
};

// Builds the core over the host (its logger and leveler may come in `options`;
// absent, the core makes its own) and the facade over it. A component that
// cannot be built ends the construction with its error; what was built is
// closed again.
base::Result<std::unique_ptr<BrendolaxCore>> NewBrendolaxCore(
    std::shared_ptr<platform::Platform> host, app::CoreOptions options = {});

}  // namespace brendolax::facade
