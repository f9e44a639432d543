// The library steps the commands take, in one place: the watched folders, the intake of one file
// and the background runs with their waits are the facade's operations; the face index and the
// display of one medium, which the facade does not offer yet, are taken over its shared core the
// way the facade's areas take them, so that a command reads the same whichever side carries them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/media_metadata.h"
#include "core/app/async_task_observer.h"
#include "core/app/core.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/records.h"
#include "core/facade/brendolax_core.h"
#include "core/sharing/collection_records.h"

namespace brendolax::cli {

class CoreSteps {
 public:
  explicit CoreSteps(facade::BrendolaxCore& facade) : facade_(facade), core_(facade.core()) {}

  // A new enabled folder with status "NEW"; a folder already registered fails.
  base::Result<db::SyncFolder> AddSyncDirectory(const base::Context& ctx, const std::string& path);
  // Whether the path is a watched folder already.
  bool HasSyncDirectory(const base::Context& ctx, const std::string& path);
  base::Result<std::vector<db::SyncFolder>> GetSyncDirectories(const base::Context& ctx);
  // Whether a folder was stored under exactly this text.
  base::Result<bool> RemoveSyncDirectory(const base::Context& ctx, const std::string& path);
  // Only logs a failure.
  void DeleteSyncDirectory(const base::Context& ctx, int64_t id);
  base::Result<> UpdateSyncDirectoryLastScan(const base::Context& ctx, int64_t id, base::Time at);
  // A connection that comes back while media wait starts a sync, then the uploads.
  void SetConnectionType(const std::string& type);

  base::Result<> ResetUploadErrors();
  base::Result<> AddLocalMediaItem(const base::Context& ctx, const std::string& local_reference,
                                   const std::string& date_time, int64_t media_type,
                                   const std::string& collection);
  base::Result<> AddLocalMediaItemWithMetaData(const base::Context& ctx,
                                               const std::string& local_reference,
                                               const std::string& date_time, int media_type,
                                               const std::vector<std::string>& collections,
                                               const std::optional<api::MediaMetaData>& metadata,
                                               bool liked);
  base::Result<> InsertNewCollections(const base::Context& ctx,
                                      std::span<const sharing::LocalCollectionInfo> infos);
  void StartSync();
  // The sync run's body on this thread, also while a run is going.
  void StartSyncBlocking(const base::Context& ctx);
  void WaitForSync();
  void StartUploads();
  void WaitForUploads();

  // The maintenance tasks' names joined with ",", and one task run by its exact name.
  std::string TaskNames();
  base::Result<> RunTaskCtx(const base::Context& ctx, std::string_view name,
                            app::AsyncTaskObserver& observer);
  // One representation of every medium into the cache.
  base::Result<> CacheAllReps(const base::Context& ctx, std::string_view rep,
                              app::AsyncTaskObserver& observer);
  // How many media went into the service's trash, or out of it for good.
  base::Result<int64_t> TrashAll(const base::Context& ctx);
  base::Result<int64_t> EmptyTrashSync(const base::Context& ctx);

  void RegisterIndexObserver(std::shared_ptr<app::IndexObserver> observer);
  // Cancels the index run, then clears every face embedding.
  base::Result<> ResetFaceIndex(const base::Context& ctx);
  void StartIndex(const base::Context& ctx);
  void WaitForIndex();
  // Rebuilds every cluster with `reset`, else places the faces not yet clustered.
  base::Result<> ClusterFaces(const base::Context& ctx, bool reset);

  // The medium's file name; nothing when there is no such medium.
  std::optional<std::string> MediaName(int64_t id);
  // Where the medium's large form is read from: its local file; empty when it has none or there is
  // no such medium.
  std::string LargeMediaUrl(int64_t id);

 private:
  facade::BrendolaxCore& facade_;
  app::Core& core_;
};

}  // namespace brendolax::cli
