// Control of the search and face indexes: the index task (every indexer over
// the media it has not handled, then face clustering while the feature
// "face_recognition" is on), the resets of either index, clustering on request,
// the clustering parameters, and the maintenance runs that reindex or
// recluster with a task's progress. Every run that changes labels or persons
// leaves the search screens' samples stale.
#pragma once

#include <cstdint>
#include <functional>

#include "core/app/async_task_observer.h"
#include "core/app/components.h"
#include "core/app/runs.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/library/library_services.h"
#include "core/library/search_sample_caches.h"
#include "core/search/face/cluster_service.h"
#include "core/search/index_service.h"
#include "core/utils/run/reentrant_guard.h"

namespace brendolax::library {

struct FaceRecognitionParams {
  int64_t db_scan_min_density = 0;
  double db_scan_threshold = 0;

  friend bool operator==(const FaceRecognitionParams &, const FaceRecognitionParams &) = default;
};

// What index control works with beyond the library's services.
struct IndexServices {
  search::IndexService &index;
  face::ClusterService &faces;
  // The guard whose run is StartIndexSync.
  utils::ReentrantGuard &index_task;
  // Starts a sync under the context and returns once the sync task has ended.
  std::function<void(const base::Context &)> sync_and_wait;
};

// The core's index service, face clusters and index guard; the sync is the
// core's guarded sync run, awaited.
IndexServices IndexServicesOf(const app::Components &components, app::Runs &runs);

class IndexControl {
 public:
  IndexControl(const LibraryServices &parts, IndexServices index, const SearchSampleCaches &caches)
      : parts_(parts), index_(std::move(index)), caches_(caches) {}

  // Makes StartIndexSync the core's index run; `control` outlives the core's
  // runs.
  static void InstallAsIndexTask(app::Runs &runs, IndexControl &control);

  // Starts the index task under a child of `ctx` unless it runs.
  void StartIndex(const base::Context &ctx);
  // Cancels it and returns at once.
  void StopIndex();
  void WaitForIndex();
  // The index task's body: failures end in the log only, and the samples are
  // stale afterwards whatever happened.
  void StartIndexSync(const base::Context &ctx);

  // Both resets end the index task and wait for it first, so that no pass
  // still running writes into the emptied index.
  base::Result<> ResetSearchIndex(const base::Context &ctx);
  base::Result<> ResetFaceIndex(const base::Context &ctx);

  // Clusters the faces (`reset`: anew, from no person), whatever the feature
  // flag says.
  base::Result<> ClusterFaces(const base::Context &ctx, bool reset);
  // Stores the parameters and resets the persons. A density beyond a 32-bit
  // integer is refused.
  base::Result<> SetFaceRecognitionParameters(const base::Context &ctx,
                                              FaceRecognitionParams params);
  FaceRecognitionParams GetFaceRecognitionParameters();

  // ---- Maintenance runs, each reporting to `task` ----

  // A sync, every indexer, face clustering, and a closing sync.
  base::Result<> TriggerReIndex(const base::Context &ctx, app::AsyncTaskObserver &task);
  // Labels of one type, by the first indexer of that type.
  base::Result<> ReindexLabelType(const base::Context &ctx, int64_t label_type,
                                  app::AsyncTaskObserver &task);
  base::Result<> TriggerFaceClustering(const base::Context &ctx, app::AsyncTaskObserver &task);
  base::Result<> TriggerResetFaceClustering(const base::Context &ctx, app::AsyncTaskObserver &task);

 private:
  // Ends the index task and waits for it.
  void EndIndexTask();
  // Logs a failed clustering; returns `result`.
  base::Result<> LoggedClustering(base::Result<> result) const;
  void SyncForTask(const base::Context &ctx, app::AsyncTaskObserver &task);

  LibraryServices parts_;
  IndexServices index_;
  const SearchSampleCaches &caches_;
};

}  // namespace brendolax::library
