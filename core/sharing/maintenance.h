// The named maintenance tasks that repair and rebuild local state: sync
// cursors, the search index and face data, the caches, duplicates and the
// crash reporting. Names are shown to users as they are.
//
// The steps that belong to index control, clustering, search samples,
// deduplication and the cache worker come in as MaintenanceServices, which the
// facade fills from the core; an unset service fails its task with
// "task not available".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/api/api_client.h"
#include "core/app/async_task_observer.h"
#include "core/base/clock.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/cache/access_cache.h"
#include "core/crash/crash_handler.h"
#include "core/db/repo/repo.h"

namespace brendolax::sharing {

struct MaintenanceServices {
  using Observed =
      std::function<base::Result<>(const base::Context &ctx, app::AsyncTaskObserver &observer)>;

  // Sync, index every medium, cluster faces, sync again.
  Observed reindex;
  // Cancels the index task and empties the whole search index.
  std::function<base::Result<>(const base::Context &ctx)> reset_search_index;
  Observed reset_face_clustering;
  Observed cluster_faces;
  Observed deduplicate;
  // Queues `rep` of every cacheable medium and waits; reports only through the
  // observer.
  std::function<void(const base::Context &ctx, std::string_view rep,
                     app::AsyncTaskObserver &observer)>
      cache_items;
  std::function<base::Result<>(const base::Context &ctx, int64_t label_type,
                               app::AsyncTaskObserver &observer)>
      reindex_label_type;
  std::function<void(std::string_view reason)> invalidate_search_samples;
  // Blocks until `ctx` ends or `d` passes; true when the context ended.
  std::function<bool(const base::Context &ctx, base::Duration d)> wait =
      [](const base::Context &ctx, base::Duration d) { return ctx.WaitFor(d); };
};

// Label types of the search index that tasks clear.
inline constexpr int64_t kTimeLabels = 0;
inline constexpr int64_t kTextLabels = 2;
inline constexpr int64_t kThingLabels = 3;

class Maintenance {
 public:
  Maintenance(db::Repo &repo, cache::AccessCache &cache, const api::ApiClient &api,
              crash::CrashHandler &crash, std::string cache_dir, base::Logger logger,
              MaintenanceServices services)
      : repo_(repo),
        cache_(cache),
        api_(api),
        crash_(crash),
        cache_dir_(std::move(cache_dir)),
        logger_(std::move(logger)),
        services_(std::move(services)) {}

  // Every task's name in order, joined with "," (no name holds one).
  std::string TaskNames() const;
  // Runs the task named exactly `name`; any other text fails with "invalid task
  // name".
  base::Result<> RunTaskCtx(const base::Context &ctx, std::string_view name,
                            app::AsyncTaskObserver &observer);

  // The task steps, in the order of the names.
  base::Result<> ResetLocalCursor(const base::Context &ctx);
  base::Result<> ClearSearchIndex(const base::Context &ctx);
  base::Result<> ResetRemoteCursor(const base::Context &ctx);
  base::Result<> Boom();
  base::Result<> SendCrashReport();
  // Never fails: each failure is logged and the purge goes on.
  base::Result<> PurgeCache();
  base::Result<> ClearSearchLabelsForType(const base::Context &ctx, int64_t label_type);
  base::Result<> RepairTimeMachine(const base::Context &ctx, app::AsyncTaskObserver &observer);
  base::Result<> CleanFaceData(const base::Context &ctx);
  base::Result<> Count100(const base::Context &ctx, app::AsyncTaskObserver &observer);

  db::Repo &repo() { return repo_; }
  cache::AccessCache &cache() { return cache_; }
  const MaintenanceServices &services() const { return services_; }

 private:
  void InvalidateSearchSamples(std::string_view reason);

  db::Repo &repo_;
  cache::AccessCache &cache_;
  const api::ApiClient &api_;
  crash::CrashHandler &crash_;
  std::string cache_dir_;
  base::Logger logger_;
  MaintenanceServices services_;
};

}  // namespace brendolax::sharing
