// The facade's maintenance and sharing helpers: the named maintenance tasks,
// the bulk download of one representation of every medium, and files for the
// system share sheet. Every operation runs under the core's crash recovery.
//
// Index control, face clustering and search samples are not wired here yet:
// their tasks fail with "task not available" until the services are filled in
// Services().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/app/async_task_observer.h"
#include "core/app/core.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/library/cache_requests.h"
#include "core/library/deduplication.h"
#include "core/library/media_actions.h"
#include "core/sharing/bulk_download.h"
#include "core/sharing/maintenance.h"
#include "core/sharing/shareable_file.h"

namespace brendolax::facade {

class MaintenanceArea {
public:
  explicit MaintenanceArea(app::Core &core);

  std::string TaskNames() { return maintenance_.TaskNames(); }
  // With the shell's context as the cancellation token.
  base::Result<> RunTask(const base::Context &ctx, std::string_view name,
                         app::AsyncTaskObserver &observer);
  base::Result<> RunTaskCtx(const base::Context &ctx, std::string_view name,
                            app::AsyncTaskObserver &observer);
  base::Result<> CacheAllReps(const base::Context &ctx, std::string_view rep,
                              app::AsyncTaskObserver &observer);
  base::Result<sharing::ShareableFile> GetShareableFile(int64_t media_id,
                                                        std::string_view rep);

private:
  sharing::MaintenanceServices Services();

  app::Core &core_;
  library::Parts parts_;
  library::MediaParts media_;
  library::CacheRequests requests_;
  library::MediaActions actions_;
  library::Deduplication deduplication_;
  sharing::Maintenance maintenance_;
  sharing::BulkDownload bulk_;
  sharing::ShareableFiles files_;
};

} // namespace brendolax::facade
