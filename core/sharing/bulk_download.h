// Fills the representation cache with one representation of every medium the
// service holds, one item at a time on the caller's thread, so that the
// library can be browsed offline afterwards.
#pragma once

#include <string_view>

#include "core/app/async_task_observer.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/library/cache_requests.h"
#include "core/library/library_services.h"
#include "core/library/media_services.h"

namespace brendolax::sharing {

class BulkDownload {
 public:
  // `requests` supplies the bytes as the background cache worker gets them.
  BulkDownload(const library::LibraryServices &parts, const library::MediaServices &media,
               library::CacheRequests &requests)
      : parts_(parts), media_(media), requests_(requests) {}

  // `rep` is "orig", "1920le", "250h" or "150sq"; media already cached are
  // passed over. The first failing download or store ends the run.
  base::Result<> CacheAllReps(const base::Context &ctx, std::string_view rep,
                              app::AsyncTaskObserver &observer);

 private:
  base::Result<> Run(const base::Context &ctx, std::string_view rep,
                     app::AsyncTaskObserver &observer);

  library::LibraryServices parts_;
  library::MediaServices media_;
  library::CacheRequests &requests_;
};

}  // namespace brendolax::sharing
