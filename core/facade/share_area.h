// The share operations over one core: creating share links, opening and
// receiving them, pulling the received shares into the library at once, and the
// files a share sheet sends. A share of media or a collection the service lacks
// uploads or pushes them first through the intake's steps, given at
// construction.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/app/cache_queue.h"
#include "core/app/components.h"
#include "core/app/hub_collection_observer.h"
#include "core/app/operation_guard.h"
#include "core/app/runs.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/library/library_services.h"
#include "core/library/media_services.h"
#include "core/sharing/shareable_file.h"
#include "core/sharing/shares.h"

namespace brendolax::facade {

class ShareArea {
 public:
  // What a share takes of the intake before it is made.
  struct IntakeSteps {
    // Imports and uploads one local medium now, on the caller's thread.
    std::function<base::Result<>(const base::Context&, int64_t media_id)> upload_medium;
    // Pushes every local change, waiting for the sync lock.
    std::function<base::Result<>(const base::Context&)> push_local_changes;
  };

  ShareArea(const app::Components& components, app::Runs& runs, app::CacheQueue& cache,
            app::OperationGuard& guard, IntakeSteps steps);

  const sharing::Shares& shares() const { return shares_; }
  // Both received-share streams, the hub told of every collection they bring.
  base::Result<> SyncReceivedShares(const base::Context& ctx);
  // Under the core's crash recovery.
  base::Result<sharing::ShareableFile> GetShareableFile(int64_t media_id,
                                                        std::string_view representation);

 private:
  const app::Components& components_;
  app::OperationGuard& guard_;
  app::HubCollectionObserver hub_collections_;
  library::LibraryServices parts_;
  library::MediaServices media_;
  sharing::ShareableFiles files_;
  const sharing::Shares shares_;
};

}  // namespace brendolax::facade
