// The library's side of the representation cache worker: requests under the
// display names that shells and view models use, the supplier that produces a
// representation the cache lacks (a face crop, a render of the local file, or
// a download from the service), and the bulk task that caches one
// representation of every cacheable medium.
//
// The core builds, starts and replaces the worker; this supplier is given to it
// once:
//
//   CacheRequests requests(parts, media);
//   core.SetCacheSupplier(requests.Supplier());
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/async_task_observer.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/cache/worker.h"
#include "core/library/library_services.h"
#include "core/library/media_services.h"

namespace brendolax::library {

class CacheRequests {
 public:
  CacheRequests(const LibraryServices &parts, const MediaServices &media)
      : parts_(parts), media_(media) {}

  // Queue "large" (as "1920le") or "thumb_square" (as "150sq") of the medium;
  // any other name is logged and ignored.
  void RequestCache(int64_t id, std::string_view display_name);
  // The same in the worker's deferred lane, for preloads.
  void RequestCacheDeferred(int64_t id, std::string_view display_name);

  // The whole representation the worker's request names, as one buffer.
  base::Result<std::vector<uint8_t>> Supply(const base::Context &ctx,
                                            const cache::Request &request);
  // Supply, bound to this object, which must outlive the worker.
  cache::Supplier Supplier();

  // Queues `rep` ("1920le", "250h" or "150sq") of every cacheable medium that
  // the cache lacks and blocks until the worker has done them or `ctx` ends,
  // reporting through the observer.
  void CacheItems(const base::Context &ctx, std::string_view rep, app::AsyncTaskObserver &observer);

 private:
  void Request(int64_t id, std::string_view display_name, bool deferred);
  // The step that ends CacheItems: true once the worker is done, false when
  // `ctx` ended first or the owner is closing (which ends every wait).
  bool WaitForWorker(const base::Context &ctx);

  LibraryServices parts_;
  MediaServices media_;
};

}  // namespace brendolax::library
