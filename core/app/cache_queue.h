// The core's cache worker as the areas use it: requests for representations,
// queued on whichever worker runs now (a logout replaces it), and the one
// supplier that fills them.
#pragma once

#include <cstdint>
#include <string>

#include "core/cache/worker.h"

namespace brendolax::app {

// The cache worker's thread count, at start-up and after every logout.
inline constexpr int kCacheWorkers = 10;

class CacheQueue {
 public:
  // Queues a normal or a deferred request on the running worker.
  virtual void RequestCache(int64_t id, std::string rep) = 0;
  virtual void RequestCacheDeferred(int64_t id, std::string rep) = 0;
  // Returns once the running worker has no immediate request queued or running.
  virtual void WaitForCacheRequests() = 0;
  // What fills a missing cache entry; the library's supplier replaces the
  // default, which fails every request. May be set at any time; the next
  // request reads it.
  virtual void SetCacheSupplier(cache::Supplier supplier) = 0;

 protected:
  ~CacheQueue() = default;
};

}  // namespace brendolax::app
