/*
 * Runs indexing and face clustering, either as a guarded task or directly for a caller that
 * watches progress. StartIndex goes through the index guard, whose run function comes back into
 * StartIndexSync; the resets use the same guard to end that run before they clear anything. The
 * maintenance runs call the index and face services directly, with a TaskIndexObserver between
 * them and the task. Where samples are invalidated, it happens after the work, since samples
 * reloaded earlier could still show the old labels.
 */
#include "core/library/index_control.h"

#include <limits>

#include "core/base/format.h"
#include "core/base/scope_exit.h"
#include "core/library/task_index_observer.h"
#include "core/utils/run/timing.h"

namespace brendolax::library {
namespace {

constexpr std::string_view kFaceRecognitionFlag = "face_recognition";

}  // namespace

// The result refers to objects reached through `components` and to `runs`, also from within
// sync_and_wait, so both must outlive it.
IndexServices IndexServicesOf(const app::Components &components, app::Runs &runs) {
  return IndexServices{
      .index = components.index_service(),
      .faces = components.face_clusters(),
      .index_task = runs.guard(app::Run::kIndex),
      .sync_and_wait =
          [&runs](const base::Context &ctx) {
            // Start has no effect while a sync runs; Wait then covers the one already under way.
            runs.guard(app::Run::kSync).Start(ctx);
            runs.guard(app::Run::kSync).Wait();
          },
  };
}

void IndexControl::InstallAsIndexTask(app::Runs &runs, IndexControl &control) {
  runs.SetRunFunction(app::Run::kIndex,
                      [&control](const base::Context &ctx) { control.StartIndexSync(ctx); });
}

void IndexControl::StartIndex(const base::Context &ctx) {
  parts_.logger.Info("Started indexing task");
  index_.index_task.Start(ctx);
}

void IndexControl::StopIndex() {
  parts_.logger.Debug("Stopping indexing task");
  index_.index_task.Cancel();
}

void IndexControl::WaitForIndex() {
  parts_.logger.Debug("Waiting for indexing task");
  index_.index_task.Wait();
  parts_.logger.Debug("Finished Waiting for indexing task");
}

// Indexing and clustering fail independently: an indexing error is logged, and clustering still
// goes ahead if the feature is on.
void IndexControl::StartIndexSync(const base::Context &ctx) {
  parts_.logger.Info("Starting indexing");
  parts_.crash.Protect([&] {
    // Inside the guard, so that a stop still leaves the samples stale.
    const base::ScopeExit stale([this] { caches_.Invalidate("indexing finished"); });
    if (auto indexed = index_.index.IndexMediaItems(ctx, &parts_.hub); !indexed) {
      // A stop ends the indexing with ErrCanceled, which is a normal end and is not logged as an
      // error.
      if (!indexed.error().Is(base::ErrCanceled()))
        parts_.logger.Error("indexing error", "err", indexed.error());
    } else {
      parts_.logger.Info("Finished indexing");
    }
    // Read apart from `ctx`: a stopped run still tries to cluster.
    if (!parts_.repo.IsFeatureEnabled(base::Context::Background(), kFaceRecognitionFlag)) return;
    parts_.logger.Info("Starting face clustering");
    if (LoggedClustering(index_.faces.RunClustering(ctx, &parts_.hub)))
      parts_.logger.Info("Finished clustering faces");
  });
}

// Cancel comes first, or Wait would last until the whole index pass is done.
void IndexControl::EndIndexTask() {
  index_.index_task.Cancel();
  index_.index_task.Wait();
}

base::Result<> IndexControl::ResetSearchIndex(const base::Context &ctx) {
  return utils::MeasureDurationE(parts_.logger, "ResetSearchIndex", [&]() -> base::Result<> {
    // A run ended here invalidates the samples too, but before the index is emptied; the call
    // after ResetIndex covers what was reloaded in between. A failed reset returns before that
    // call.
    EndIndexTask();
    BX_TRY(parts_.search.ResetIndex(ctx));
    caches_.Invalidate("search index reset");
    return base::Ok();
  });
}

base::Result<> IndexControl::ResetFaceIndex(const base::Context &ctx) {
  return utils::MeasureDurationE(parts_.logger, "ResetFaceIndex", [&] {
    EndIndexTask();
    return parts_.repo.ClearFaceEmbeddings(ctx);
  });
}

// Passes the result through, so that a caller can log it and test or return it in one expression.
base::Result<> IndexControl::LoggedClustering(base::Result<> result) const {
  if (!result) parts_.logger.Error("Failed to cluster faces", "err", result.error());
  return result;
}

base::Result<> IndexControl::ClusterFaces(const base::Context &ctx, bool reset) {
  return utils::MeasureDurationE(parts_.logger, "ClusterFaces", [&] {
    return LoggedClustering(reset ? index_.faces.RebuildFaceClusters(ctx, &parts_.hub)
                                  : index_.faces.RunClustering(ctx, &parts_.hub));
  });
}

base::Result<> IndexControl::SetFaceRecognitionParameters(const base::Context &ctx,
                                                          FaceRecognitionParams params) {
  parts_.logger.Debug("Setting face recognition parameters", "params",
                      base::Sprintf("{DbScanMinDensity:%d DbScanThreshold:%v}",
                                    params.db_scan_min_density, params.db_scan_threshold));
  return utils::MeasureDurationE(
      parts_.logger, "SetFaceRecognitionParameters", [&]() -> base::Result<> {
        base::Result<> set;
        // The check comes before the cast to int, which would change a value out of range: with a
        // 32-bit int, 2147483647 passes, while 2147483648 is refused and SetClusterParams is not
        // called.
        if (params.db_scan_min_density < std::numeric_limits<int>::min() ||
            params.db_scan_min_density > std::numeric_limits<int>::max()) {
          set = base::Errorf("invalid minimum density %d", params.db_scan_min_density);
        } else {
          set = index_.faces.SetClusterParams(ctx, params.db_scan_threshold,
                                              static_cast<int>(params.db_scan_min_density));
        }
        if (!set) {
          parts_.logger.Error("Failed to set clustering parameters", "err", set.error());
        }
        return set;
      });
}

FaceRecognitionParams IndexControl::GetFaceRecognitionParameters() {
  // The lambda returns a value on its only path, so the result is dereferenced without a check.
  return *utils::MeasureDurationV(
      parts_.logger, "GetFaceRecognitionParameters", [&]() -> base::Result<FaceRecognitionParams> {
        const face::ClusterParams p = index_.faces.GetClusterParams();
        return FaceRecognitionParams{.db_scan_min_density = p.min_density,
                                     .db_scan_threshold = p.threshold};
      });
}

// sync_and_wait returns no result, so a failed sync neither stops the maintenance run nor shows in
// its outcome.
void IndexControl::SyncForTask(const base::Context &ctx, app::AsyncTaskObserver &task) {
  task.SetTotal(0);
  task.SetMessage(parts_.translations.GetTranslation("sync.remote"));
  index_.sync_and_wait(ctx);
}

base::Result<> IndexControl::TriggerReIndex(const base::Context &ctx,
                                            app::AsyncTaskObserver &task) {
  // Set up before the first step, so that the samples go stale on the error returns as well; a
  // failed pass may have written labels already.
  const base::ScopeExit stale([this] { caches_.Invalidate("search index rebuilt"); });
  SyncForTask(ctx, task);
  TaskIndexObserver progress(task);
  if (auto indexed = index_.index.IndexMediaItems(ctx, &progress); !indexed) {
    parts_.logger.Error("indexing error", "err", indexed.error());
    return indexed;
  }
  // Clustering counts its own items: without the restart, 5 pending after an indexing total of 40
  // would be reported as 35 finished.
  progress.Restart();
  parts_.logger.Info("Starting face clustering");
  BX_TRY(LoggedClustering(index_.faces.RunClustering(ctx, &progress)));
  SyncForTask(ctx, task);
  return base::Ok();
}

base::Result<> IndexControl::ReindexLabelType(const base::Context &ctx, int64_t label_type,
                                              app::AsyncTaskObserver &task) {
  TaskIndexObserver progress(task);
  // An error returns before the invalidation, so the samples stay as they were.
  BX_TRY(index_.index.IndexMediaItemsForType(ctx, label_type, &progress));
  caches_.Invalidate("label type reindexed");
  return base::Ok();
}

base::Result<> IndexControl::TriggerFaceClustering(const base::Context &ctx,
                                                   app::AsyncTaskObserver &task) {
  TaskIndexObserver progress(task);
  BX_TRY(index_.faces.RunClustering(ctx, &progress));
  caches_.Invalidate("face clustering finished");
  return base::Ok();
}

base::Result<> IndexControl::TriggerResetFaceClustering(const base::Context &ctx,
                                                        app::AsyncTaskObserver &task) {
  TaskIndexObserver progress(task);
  BX_TRY(index_.faces.RebuildFaceClusters(ctx, &progress));
  caches_.Invalidate("face clustering rebuilt");
  return base::Ok();
}

}  // namespace brendolax::library
