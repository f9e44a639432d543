// The facade's maintenance helpers: the named maintenance tasks and the bulk
// download of one representation of every medium, both under the core's crash
// recovery.
//
// It also owns what the cache worker and the index task run on: the core's one
// cache supplier, the index control installed as the index task, and the search
// samples that the grid observer invalidates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/app/async_task_observer.h"
#include "core/app/cache_queue.h"
#include "core/app/components.h"
#include "core/app/operation_guard.h"
#include "core/app/runs.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/library/cache_requests.h"
#include "core/library/deduplication.h"
#include "core/library/index_control.h"
#include "core/library/media_actions.h"
#include "core/library/search_sample_caches.h"
#include "core/sharing/bulk_download.h"
#include "core/sharing/maintenance.h"

namespace brendolax::facade {

class MaintenanceArea {
 public:
  MaintenanceArea(const app::Components &components, app::Runs &runs, app::CacheQueue &cache,
                  app::OperationGuard &guard);
  ~MaintenanceArea();

  std::string TaskNames() { return maintenance_.TaskNames(); }
  // With the shell's context as the cancellation token.
  base::Result<> RunTask(const base::Context &ctx, std::string_view name,
                         app::AsyncTaskObserver &observer);
  base::Result<> RunTaskCtx(const base::Context &ctx, std::string_view name,
                            app::AsyncTaskObserver &observer);
  base::Result<> CacheAllReps(const base::Context &ctx, std::string_view rep,
                              app::AsyncTaskObserver &observer);
  // The host hands the search screens over once it built them.
  library::SearchSampleCaches &search_samples() { return samples_; }
  library::IndexControl &index() { return index_; }
  // The cache requests under the screens' display names.
  library::CacheRequests &requests() { return requests_; }

 private:
  sharing::MaintenanceServices Services();

  const app::Components &components_;
  app::OperationGuard &guard_;
  library::LibraryServices parts_;
  library::MediaServices media_;
  library::CacheRequests requests_;
  library::MediaActions actions_;
  library::Deduplication deduplication_;
  library::SearchSampleCaches samples_;
  library::IndexControl index_;
  std::shared_ptr<library::SearchSampleCacheObserver> samples_observer_;
  sharing::Maintenance maintenance_;
  sharing::BulkDownload bulk_;
};

}  // namespace brendolax::facade
