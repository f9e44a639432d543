// The bulk task that caches one representation of the whole library.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/base/format.h"
#include "core/cache/key.h"
#include "core/library/cache_requests.h"

namespace brendolax::library {
namespace {

// Requests queued between two waits for the worker: fewer than its lane holds,
// so that none is dropped for a newer one.
constexpr size_t kCacheItemsBatch = 100;

bool IsBulkCacheRep(std::string_view rep) {
  return rep == "1920le" || rep == "250h" || rep == "150sq";
}

void ReportNothingToDo(app::AsyncTaskObserver &observer, const std::string &message) {
  observer.SetMessage(message);
  observer.SetTotal(0);
  observer.SetFinished(0);
}

// What the waiting thread and the caller share; either may go first.
struct WorkerDone {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool ended = false;
};

}  // namespace

void CacheRequests::CacheItems(const base::Context &ctx, std::string_view rep,
                               app::AsyncTaskObserver &observer) {
  parts_.logger.Debug("called cacheItems", "rep", rep);
  if (media_.host.GetConnectionType() == "offline") {
    ReportNothingToDo(observer, "Offline: cannot download");
    return;
  }
  if (!IsBulkCacheRep(rep)) {
    parts_.logger.Error("invalid rep value for cacheItems", "rep", rep);
    ReportNothingToDo(observer, "Invalid representation");
    return;
  }
  auto cacheable = parts_.repo.GetCacheableMedia(ctx);
  if (!cacheable) {
    parts_.logger.Error("failed to get cacheable media", "err", cacheable.error());
    ReportNothingToDo(observer, "Failed to scan media");
    return;
  }
  std::vector<int64_t> missing;
  for (const int64_t id : *cacheable) {
    if (!parts_.cache.Has(cache::NewPhotoRepKey(rep, id))) missing.push_back(id);
  }

  observer.SetMessage("Downloading");
  observer.SetTotal(static_cast<int64_t>(missing.size()));
  for (size_t p = 0; p < missing.size(); ++p) {
    if (ctx.Done()) {
      parts_.logger.Info("cacheItems cancelled by context");
      return;
    }
    media_.request_cache(missing[p], std::string(rep), false);
    if (p % kCacheItemsBatch == 0) media_.wait_cache_requests();
    observer.SetFinished(static_cast<int64_t>(p));
  }
  if (!WaitForWorker(ctx)) {
    parts_.logger.Info("cacheItems wait cancelled by context");
    return;
  }
  observer.SetMessage(base::Sprintf("finished, cached %d items", missing.size()));
}

bool CacheRequests::WaitForWorker(const base::Context &ctx) {
  auto state = std::make_shared<WorkerDone>();
  // The worker may take long: the waiting thread stays until it is done, while
  // the caller leaves as soon as its context ends. A thread that cannot start
  // would never say it is done.
  const bool started =
      parts_.go([state, logger = parts_.logger, wait = media_.wait_cache_requests] {
        logger.Debug("waiting for cacheItems to finish");
        wait();
        {
          std::lock_guard lock(state->mu);
          state->done = true;
        }
        state->cv.notify_all();
      });
  if (!started) return false;
  const base::Context::Registration on_end = ctx.OnDone([state] {
    {
      std::lock_guard lock(state->mu);
      state->ended = true;
    }
    state->cv.notify_all();
  });
  std::unique_lock lock(state->mu);
  state->cv.wait(lock, [&] { return state->done || state->ended; });
  return state->done;
}

}  // namespace brendolax::library
