// The facade of the core library: the one object a shell or the command line
// builds per process and reaches every service through. It owns the shared core
// and the areas; every public operation is a member here and forwards in one
// line to the area that carries it, so a caller meets the same frame whichever
// front end it is. Its life (construction, close, logout, the development
// resets, session invalidation, the crash entry points) is brendolax_core.cpp.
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
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/base/time.h"
#include "core/db/queries/records.h"
#include "core/facade/facade_areas.h"
#include "core/facade/list_records.h"
#include "core/facade/log_list.h"
#include "core/facade/login_area.h"
#include "core/facade/shell_types.h"
#include "core/facade/view_model_set.h"
#include "core/library/index_control.h"
#include "core/library/medium_details.h"
#include "core/library/person_edits.h"
#include "core/library/search_categories.h"
#include "core/library/search_filters.h"
#include "core/platform/platform.h"
#include "core/sharing/collection_records.h"
#include "core/sharing/export.h"
#include "core/sharing/share_records.h"
#include "core/sharing/shareable_file.h"
#include "core/sharing/update_check.h"

namespace brendolax::facade {

namespace testing {
class Internals;
}

// The error of the development resets outside the local environment.
inline constexpr std::string_view kLocalTestingOnly = "this call is for local testing only";

// What RecordCrash logs at: eight above ERROR, so that no level filter drops
// it.
inline constexpr base::Level kLevelCrash = base::kLevelError + 8;

// What the host's view models and their delegates read directly as they build their
// states: the library's rows and settings, the cache's files, the translations and the
// platform as the shell passed it. Everything that acts goes through the facade's
// operations.
struct ScreenSources {
  base::Logger logger;
  db::Repo& repo;
  cache::AccessCache& cache;
  const i18n::Translations& translations;
  platform::Platform& platform;
  std::string platform_name;
  // Cancelled when the facade closes: the context of work a screen starts that no
  // screen's instance owns (the first sync).
  const base::Context& background;
};

class BrendolaxCore {
 public:
  ~BrendolaxCore();  // Close
  BrendolaxCore(const BrendolaxCore&) = delete;
  BrendolaxCore& operator=(const BrendolaxCore&) = delete;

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

  // ---- Account, settings and diagnostics (brendolax_core_operations.cpp) ----

  // The JPEG of a QR code of `text`, timed as "GenerateQrCode".
  base::Result<std::vector<uint8_t>> GenerateQrCode(std::string_view text);
  // Asked for while nobody is logged in, it is logged at ERROR and still given.
  SettingsObject& Settings();
  FeatureFlagsObject& FeatureFlags();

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

  base::Result<> RegisterDesktopSyncObserver(std::shared_ptr<DesktopSyncObserver> observer);
  base::Result<> UnregisterDesktopSyncObserver(const DesktopSyncObserver& observer);
  base::Result<> RegisterGridObserver(std::shared_ptr<GridObserver> observer);
  base::Result<> UnregisterGridObserver(const GridObserver& observer);
  base::Result<LogList> GetLogs(base::Level min_level);
  base::Result<> ClearLogs();
  void InsertLog(base::Level level, std::string_view message);
  KeyValueList CoreState();
  std::vector<KeyValue> CoreStateListe();
  // The settings screen (and the sync screen's connection type) from the account now.
  void RefreshSettingsViewModel();
  // Debug prints of the library's tables to standard output, under `title`.
  void DumpDatabase(std::string_view title);
  void DumpCollections(std::string_view title);
  void DumpCollectionMedia(std::string_view title);
  // The newer release of `component` ("cli", else the desktop program), none when no newer one
  // is known.
  base::Result<std::optional<sharing::UpdateInfo>> CheckForUpdateComponent(
      const base::Context& ctx, std::string_view current_version, std::string_view component);

  // ---- Media intake, sync and uploads (brendolax_core_intake.cpp) ----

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
  // A Takeout entry into the library: its collections unfiltered, its sidecar's record kept.
  base::Result<> AddLocalMediaItemWithMetaData(const base::Context& ctx,
                                               const std::string& local_reference,
                                               const std::string& date_time, int media_type,
                                               const std::vector<std::string>& collections,
                                               const std::optional<api::MediaMetaData>& metadata,
                                               bool liked);
  // A phone shell's item, encoded as the bridge's LocalMediaItem.
  base::Result<> AddLocalMediaItemFromBridge(const base::Context& ctx, const std::string& bytes);
  // Local references joined by "|||" whose files are gone: a medium on the service forgets its
  // file, one not uploaded is deleted.
  base::Result<> RemoveLocalMediaItems(const base::Context& ctx, const std::string& joined);
  base::Result<> RemoveLocalMediaByReference(const base::Context& ctx,
                                             const std::string& local_reference);
  base::Result<db::SyncFolder> AddSyncDirectory(const base::Context& ctx, const std::string& path);
  // Whether a folder was stored under exactly this text; none is no failure.
  base::Result<bool> RemoveSyncDirectory(const base::Context& ctx, const std::string& path);
  base::Result<> UpdateSyncDirectoryLastScan(const base::Context& ctx, int64_t id, base::Time at);
  base::Result<> UpdateSyncDirectory(const base::Context& ctx, const db::SyncFolder& folder);
  base::Result<std::vector<db::SyncFolder>> GetSyncDirectories(const base::Context& ctx);
  void DeleteSyncDirectory(const base::Context& ctx, int64_t id);
  std::string GetFilenameByMediaId(const base::Context& ctx, int64_t id);
  base::Result<> RescanFolder(const base::Context& ctx, const std::string& directory);
  void InvalidateAllowedBuckets();
  void StartFirstSync(const base::Context& ctx);
  void SetConnectionType(const std::string& type);
  std::string GetConnectionType();
  // Logged in and on a connection the backup settings allow.
  bool ShouldUpload();
  // ShouldUpload, and at least one medium waits.
  bool WouldUpload();
  // The sync and upload runs; each start is ignored while its run is active, each wait returns
  // at once when none is.
  void StartSync();
  void StartGridRemoteSync();
  // The sync run's body on the caller's thread, whether or not a run is going.
  void StartSyncBlocking(const base::Context& ctx);
  // Cancels the sync and upload runs and refreshes the sync line; waits for nothing.
  void StopSync();
  void WaitForSync();
  // The first failure of a step of a remote sync of this facade (a cancellation is none); a
  // failed upload is not one.
  std::optional<base::Error> FirstSyncFailure();
  void StartUploads();
  void StartFastUploads();
  void StopUploads();
  void WaitForUploads();
  // The error that ended the latest sync (or upload) run early because the service stopped
  // answering (its cause intake::ErrServiceNotAnswering()); none when that run met no such
  // service.
  std::optional<base::Error> SyncRunError();
  std::optional<base::Error> UploadRunError();
  base::Result<> ResetUploadErrors();
  base::Result<> ResetUploadErrorCounts();
  // Uploads one medium now, on the caller's thread, outside any run.
  base::Result<> ProcessUploadItem(const base::Context& ctx, int64_t id);
  // Every grid observer reloads, on a thread of its own.
  void TriggerGridReload();
  SyncState GetSyncState();

  // ---- The library (brendolax_core_library.cpp) ----

  base::Result<std::vector<MediaItem>> GetMedia(std::string_view query);
  std::optional<MediaItem> GetItem(int64_t id);
  bool ItemHasCollections(int64_t id);
  // Every local reference of the library joined by "|||".
  base::Result<std::string> GetAllKnownLocalIdentifiers(const base::Context& ctx);
  std::optional<library::MediaMetaData> GetMetaData(int64_t id);
  base::Result<> BulkEditMetadata(const base::Context& ctx, const std::vector<int64_t>& ids,
                                  std::optional<library::GPSCoordinates> coordinates,
                                  std::string_view capture_time);
  std::vector<library::Filter> GetSearchFilter();
  base::Result<std::vector<library::SearchLabel>> GetSearchLabels(int64_t id);
  std::vector<library::Filter> GetSearchAutocomplete(std::string_view typed);
  // The same under the caller's context, as the search bar asks while it is acquired.
  std::vector<library::Filter> GetSearchAutocomplete(const base::Context& ctx,
                                                     std::string_view typed);

  base::Result<> LikeItems(std::span<const int64_t> ids);
  base::Result<> UnLikeItems(std::span<const int64_t> ids);
  base::Result<> HideItems(std::span<const int64_t> ids);
  base::Result<> UnHideItems(std::span<const int64_t> ids);
  base::Result<> TrashItems(std::span<const int64_t> ids);
  base::Result<> UnTrashItems(std::span<const int64_t> ids);
  base::Result<> LikeItem(int64_t id);
  base::Result<> UnLikeItem(int64_t id);
  base::Result<> HideItem(int64_t id);
  base::Result<> UnHideItem(int64_t id);
  base::Result<> TrashItem(int64_t id);
  base::Result<> UnTrashItem(int64_t id);
  // Decimal ids joined by "|||".
  base::Result<> TrashItemsString(std::string_view ids);
  base::Result<> UnTrashItemsString(std::string_view ids);
  base::Result<> DeleteItem(int64_t id);
  base::Result<> EmptyTrash();
  base::Result<> IgnoreUploadItem(int64_t id);
  base::Result<> UpdateMediaDescription(int64_t id, std::string_view text);
  base::Result<> UpdateMediaTimestamp(int64_t id, int64_t unix_seconds);
  base::Result<> UpdateMediaGPS(int64_t id, double latitude, double longitude);
  base::Result<> RemoveMediaGPS(int64_t id);
  // Every medium the service holds into its trash, or its trash emptied, page by page of the
  // service's feed; how many media were sent, or the first failure.
  base::Result<int64_t> TrashAll(const base::Context& ctx);
  base::Result<int64_t> EmptyTrashSync(const base::Context& ctx);

  // A picture's address for the display name ("large", "thumb_square"), empty when there is none.
  std::string GetMediaUrl(int64_t id, std::string_view display_name);
  std::string GetVideoUrl(int64_t id);
  base::Result<std::string> GetMediaFile(int64_t id, std::string_view display_name);
  std::string GetFaceUrl(int64_t face_id);
  // The host's address of the medium's own file, or empty.
  std::string ReceiveLocalUrl(const db::Medium& medium);
  // The same; a reference the host has lost is dropped from `medium` and the library when the
  // service holds the medium.
  base::Result<std::string> ReceiveLocalUrlAndClearStaleReference(const base::Context& ctx,
                                                                  db::Medium* medium);
  // Queues a representation by its display name ("large", "thumb_square") with the cache
  // worker; another name is logged and ignored.
  void RequestCache(int64_t media_id, std::string_view display_name);
  // The same on the deferred lane, for the screens that preload.
  void RequestCacheDeferred(int64_t media_id, std::string_view display_name);

  void StartIndex(const base::Context& ctx);
  void StopIndex();
  void WaitForIndex();
  // The index run's body on the caller's thread.
  void StartIndexSync(const base::Context& ctx);
  void RegisterIndexObserver(std::shared_ptr<IndexObserver> observer);
  void UnregisterIndexObserver(const IndexObserver& observer);
  base::Result<> ResetSearchIndex(const base::Context& ctx);
  base::Result<> ResetFaceIndex(const base::Context& ctx);
  // Rebuilds every cluster with `reset`, else places the faces not yet clustered.
  base::Result<> ClusterFaces(const base::Context& ctx, bool reset);
  base::Result<> SetFaceRecognitionParameters(const base::Context& ctx,
                                              library::FaceRecognitionParams params);
  library::FaceRecognitionParams GetFaceRecognitionParameters();

  base::Result<std::vector<library::SearchCategory>> GetSearchCategories(const base::Context& ctx);
  base::Result<std::vector<library::SearchSample>> GetSearchSamples(const base::Context& ctx,
                                                                    std::string_view category_id);
  base::Result<> RenamePerson(const base::Context& ctx, int64_t person_id, std::string_view name);
  // Decimal person ids joined by "|||".
  base::Result<> MergePersons(const base::Context& ctx, std::string_view ids);
  base::Result<> MoveFaceToPerson(const base::Context& ctx, int64_t face_id, int64_t person_id);
  base::Result<> RemoveFaceFromPerson(const base::Context& ctx, int64_t face_id, int64_t person_id);
  base::Result<std::vector<library::Face>> GetFacesForMedium(const base::Context& ctx,
                                                             int64_t medium_id);
  base::Result<std::string> GetFaceThumbnail(const base::Context& ctx, int64_t face_id, bool small);
  base::Result<> SetFaceThumbnail(const base::Context& ctx, int64_t person_id, int64_t face_id);
  base::Result<> SetPersonHidden(const base::Context& ctx, int64_t person_id, bool hidden);
  // The forms the search screens' delegates call: their bodies, without the debug line, the
  // timing or the login check.
  base::Result<std::vector<library::SearchCategory>> ScreenSearchCategories(
      const base::Context& ctx);
  base::Result<std::vector<library::SearchSample>> ScreenSearchSamples(
      const base::Context& ctx, std::string_view category_id);
  base::Result<> ScreenRenamePerson(const base::Context& ctx, int64_t person_id,
                                    std::string_view name);
  base::Result<> ScreenMergePersons(const base::Context& ctx, std::span<const int64_t> ids);

  // ---- Collections, shares, export and maintenance (brendolax_core_collections.cpp) ----

  void RegisterCollectionObserver(std::shared_ptr<CollectionObserver> observer);
  void UnregisterCollectionObserver(const CollectionObserver& observer);
  // The media query of the collection's grid.
  static std::string CollectionQuery(int64_t id);
  base::Result<sharing::Collection> GetCollection(const base::Context& ctx, int64_t id);
  base::Result<sharing::CollectionList> GetCollections(const base::Context& ctx);
  base::Result<sharing::CollectionList> GetWriteableCollections(const base::Context& ctx);
  base::Result<sharing::Collection> CreateCollection(const base::Context& ctx,
                                                     const std::string& full_name);
  base::Result<sharing::Collection> CreateCollectionWithTimestamp(const base::Context& ctx,
                                                                  const std::string& full_name,
                                                                  base::Time created);
  // A collection for every name no active collection bears yet; not timed.
  base::Result<> InsertNewCollections(const base::Context& ctx,
                                      std::span<const sharing::LocalCollectionInfo> infos);
  base::Result<> DeleteCollection(const base::Context& ctx, int64_t id);
  base::Result<> AddToCollection(const base::Context& ctx, int64_t id,
                                 std::span<const int64_t> media_ids);
  base::Result<> RemoveFromCollection(const base::Context& ctx, int64_t id,
                                      std::span<const int64_t> media_ids);
  base::Result<> SetCollectionTitle(const base::Context& ctx, int64_t id, const std::string& title);
  base::Result<> SetCollectionCover(const base::Context& ctx, int64_t id, int64_t media_id);
  // Folder paths are joined by "|||", the top being "".
  base::Result<sharing::Collection> CreateFolder(const base::Context& ctx, std::string_view parent,
                                                 std::string_view name);
  base::Result<sharing::FolderTreeItemList> GetCollectionsAtPath(const base::Context& ctx,
                                                                 const std::string& path);
  base::Result<> RenameFolder(const base::Context& ctx, const std::string& folder_path,
                              const std::string& new_name);
  base::Result<> MoveFolder(const base::Context& ctx, const std::string& old_path,
                            const std::string& new_path);
  base::Result<> DeleteFolder(const base::Context& ctx, const std::string& folder_path);
  base::Result<> MoveCollection(const base::Context& ctx, int64_t id, const std::string& new_path);

  base::Result<sharing::Share> OpenShare(const base::Context& ctx, const std::string& link);
  base::Result<> ReceiveShare(const base::Context& ctx, const std::string& link);
  // Pulls the received shares now, the hub told of the collections they bring.
  base::Result<> SyncReceivedShares(const base::Context& ctx);
  // The generated name and password are written back into `params`.
  base::Result<sharing::ShareResult> CreateAdHocShareSync(const base::Context& ctx,
                                                          sharing::ShareParameters& params);
  base::Result<sharing::ShareResult> CreateCollectionShareSync(
      const base::Context& ctx, sharing::ShareCollectionParameters& params);
  // The same on a thread of their own; `callback` hears of the outcome, and `params` holds the
  // generated name and password once it has.
  void CreateAdHocShare(const base::Context& ctx, std::shared_ptr<sharing::ShareParameters> params,
                        std::shared_ptr<sharing::ShareCallback> callback);
  void CreateCollectionShare(const base::Context& ctx,
                             std::shared_ptr<sharing::ShareCollectionParameters> params,
                             std::shared_ptr<sharing::ShareCallback> callback);
  base::Result<sharing::ShareResult> CreateAdHocShareIOS(std::string password, std::string name,
                                                         std::string id_list, int64_t valid_minutes,
                                                         bool allow_uploads);
  base::Result<std::vector<sharing::Share>> GetCreatedShares(const base::Context& ctx);
  base::Result<> UpdateShare(const base::Context& ctx, const std::string& share_id,
                             const std::string& valid_until, bool allow_uploads);
  base::Result<> DeleteShare(const base::Context& ctx, const std::string& share_id);
  // A file of the medium's representation for the system share sheet; Finish it afterwards.
  base::Result<sharing::ShareableFile> GetShareableFile(int64_t media_id,
                                                        std::string_view representation);

  base::Result<std::string> FindExportPath(const base::Context& ctx, const std::string& target,
                                           int64_t id);
  base::Result<std::string> FindSidecarExportPath(const base::Context& ctx,
                                                  const std::string& target, int64_t id,
                                                  int64_t type);
  base::Result<sharing::ExportRepost> GetEstimatedExportSize(const base::Context& ctx);
  // ExportCtx, with no report and no error when `ctx` was cancelled.
  base::Result<std::optional<sharing::DownloadReport>> Export(const base::Context& ctx,
                                                              const std::string& target,
                                                              AsyncTaskObserver& observer);
  // The whole library decrypted into `target`; a stop inside reaches the caller.
  base::Result<sharing::DownloadReport> ExportCtx(const base::Context& ctx,
                                                  const std::string& target,
                                                  AsyncTaskObserver& observer);
  base::Result<> RestoreCollections(const base::Context& ctx, const std::string& target,
                                    AsyncTaskObserver& observer);
  base::Result<> RestoreCollectionsCtx(const base::Context& ctx, const std::string& target,
                                       AsyncTaskObserver& observer);

  // One representation of every medium into the cache.
  base::Result<> CacheAllReps(const base::Context& ctx, std::string_view rep,
                              AsyncTaskObserver& observer);
  // The maintenance tasks' names joined with ",", and one task run by its exact name.
  std::string TaskNames();
  base::Result<> RunTask(const base::Context& ctx, std::string_view name,
                         AsyncTaskObserver& observer);
  base::Result<> RunTaskCtx(const base::Context& ctx, std::string_view name,
                            AsyncTaskObserver& observer);

  // ---- The shell's view models ----

  // Wires a shell's view models to the core (grid and viewer may be absent) and fills the
  // settings screen; the host calls it once it has built them.
  void AttachViewModels(const ViewModelSet& models);
  // The core reaches none of them from now on; before the host closes them.
  void DetachViewModels();

  // What the host's view models and delegates read directly.
  ScreenSources Sources() const;

 private:
  friend class testing::Internals;
  friend base::Result<std::unique_ptr<BrendolaxCore>> NewBrendolaxCore(
      std::shared_ptr<platform::Platform>, app::CoreOptions);
  explicit BrendolaxCore(std::unique_ptr<app::Core> core)
      : core_(std::move(core)), areas_(std::make_unique<FacadeAreas>(*core_)) {}

  // The stored environment is "LOCAL", else kLocalTestingOnly.
  base::Result<> RequireLocalEnvironment(const base::Context& ctx) const;

  // The core's operation guard around an area's operation.
  template <class F>
  auto Guarded(F&& f) -> std::invoke_result_t<F> {
    return core_->Guarded(std::forward<F>(f));
  }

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
