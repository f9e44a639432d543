/*
 * Fills the cache on background threads from a queue with a normal and a deferred lane. A request
 * is pushed to its lane, popped in Run, and ends as a cache hit or as a supplier call whose bytes
 * are stored. Normal requests are counted in the wait group and deferred ones kept in the
 * in-flight set; both must be given back when a request is processed, refused or dropped. Threads
 * are made once the worker is started and a request has been accepted, in either order.
 */
#include "core/cache/worker.h"

#include <algorithm>
#include <utility>

#include "core/utils/run/recover.h"

namespace brendolax::cache {

size_t RequestHash::operator()(const Request& r) const {
  return std::hash<int64_t>()(r.id) * 31 + std::hash<std::string>()(r.rep);
}

// The deferred limit is 3 for 4 threads; for 1 thread it stays 1, since a limit of 0 would leave
// deferred requests waiting forever.
Worker::Worker(int worker_count, std::shared_ptr<Cache> cache, Supplier supplier,
               std::shared_ptr<Observer> observer, base::Logger logger,
               crash::CrashHandler* crash_handler)
    : worker_count_(worker_count),
      supplier_(std::move(supplier)),
      // One thread is always left for normal requests.
      queue_(kWorkerQueueSize, std::max(1, worker_count - 1)),
      cache_(std::move(cache)),
      observer_(std::move(observer)),
      logger_(std::move(logger)),
      crash_handler_(crash_handler) {}

std::unique_ptr<Worker> NewCacheWorker(int worker_count, std::shared_ptr<Cache> cache,
                                       Supplier supplier, std::shared_ptr<Observer> observer,
                                       base::Logger logger, crash::CrashHandler* crash_handler) {
  return std::make_unique<Worker>(worker_count, std::move(cache), std::move(supplier),
                                  std::move(observer), std::move(logger), crash_handler);
}

Worker::~Worker() {
  Stop();
  // A worker never started still refuses requests from now on.
  queue_.Close();
}

void Worker::Start() {
  std::lock_guard lock(lifecycle_mu_);
  if (started_ || stopped_) return;
  started_ = true;
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  ctx_ = std::move(ctx);
  cancel_ = std::move(cancel);
  // A request accepted before the start found no threads to wake, so they are made here.
  if (requested_) StartThreadsLocked();
}

// The caller holds lifecycle_mu_. A negative count is raised to 0 before the cast, which would
// otherwise ask for a huge reservation.
void Worker::StartThreadsLocked() {
  threads_.reserve(static_cast<size_t>(std::max(0, worker_count_)));
  for (int id = 1; id <= worker_count_; ++id) {
    logger_.Debug("cache worker started", "id", id);
    threads_.emplace_back([this] { Run(); });
  }
  // Set last: from here on Requested returns without taking the lock.
  running_.store(true, std::memory_order_release);
}

void Worker::Requested() {
  if (running_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(lifecycle_mu_);
  requested_ = true;
  if (started_ && !stopped_ && threads_.empty()) StartThreadsLocked();
}

void Worker::Request(int64_t id, std::string rep) {
  logger_.Debug("cache requested", "id", id, "rep", rep);
  // Counted before the push, because a thread may finish the request before Push returns. Done
  // ignores a zero count, so adding later would leave a 1 that nobody takes back.
  item_wait_group_.Add();
  const auto pushed = queue_.Push(cache::Request{id, std::move(rep)});
  // A refused request, or the dropped one, will never be processed.
  if (!pushed.accepted || pushed.dropped) item_wait_group_.Done();
  if (pushed.accepted) Requested();
}

void Worker::RequestDeferred(int64_t id, std::string rep) {
  logger_.Debug("cache deferred requested", "id", id, "rep", rep);
  cache::Request request{id, std::move(rep)};
  if (!ReserveDeferredRequest(request)) {
    logger_.Debug("cache deferred request already queued or running", "id", id, "rep", request.rep);
    return;
  }
  auto pushed = queue_.PushDeferred(request);
  // Without these releases a refused or dropped request would count as in flight forever and block
  // later ones for the same entry.
  if (!pushed.accepted) ReleaseDeferredRequest(request);
  if (pushed.dropped) ReleaseDeferredRequest(*pushed.dropped);
  if (pushed.accepted) Requested();
}

void Worker::WaitForCompletion() { item_wait_group_.Wait(); }

void Worker::Wait() {
  std::lock_guard lock(lifecycle_mu_);
  queue_.Close();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void Worker::Stop() {
  {
    std::lock_guard lock(lifecycle_mu_);
    if (!started_ || stopped_) return;
    stopped_ = true;
    logger_.Debug("cache worker stopped");
    // Requests still queued are processed with suppliers that see the end.
    cancel_();
  }
  // Wait takes lifecycle_mu_ itself, so the block above must have released it. The context is
  // replaced after the joins because the threads read ctx_ without a lock.
  Wait();
  std::lock_guard lock(lifecycle_mu_);
  cancel_ = nullptr;
  ctx_ = base::Context::Background();
}

void Worker::Run() {
  for (;;) {
    auto [request, deferred] = queue_.Pop();
    if (!request) break;
    auto process = [&] { ProcessCacheTask(*request); };
    // Both branches contain a failure inside the task, so the bookkeeping below still runs;
    // otherwise WaitForCompletion could block for good.
    if (crash_handler_) {
      crash_handler_->Protect(process);
    } else {
      utils::RecoverFunction(process);
    }
    if (deferred) {
      ReleaseDeferredRequest(*request);
    } else {
      item_wait_group_.Done();
    }
    queue_.Done(deferred);
  }
  logger_.Debug("cache nothing more to process");
}

void Worker::ProcessCacheTask(const cache::Request& request) {
  // A face request's id is not a medium's, so it gets its own kind of key and the observer is not
  // told about it.
  const bool face = request.rep == kFaceThumbnailRep;
  const Key key = face ? NewFaceKey(request.id) : NewPhotoRepKey(request.rep, request.id);
  if (cache_->Has(key)) {
    logger_.Debug("💾 cache-hit", "id", request.id, "rep", request.rep);
    if (!face && observer_) observer_->ItemCached(request.id, cache_->Reference(key));
    return;
  }
  logger_.Debug("🌐 cache-miss calling supplier", "id", request.id, "rep", request.rep);
  auto bytes = supplier_(ctx_, request);
  if (!bytes) {
    logger_.Warn("failed to fetch cache item", "id", request.id, "err", bytes.error());
    return;
  }
  if (auto stored = PutByteSlice(*cache_, *bytes, key); !stored) {
    logger_.Error(stored.error().Message());
    return;
  }
  const std::string path = cache_->Reference(key);
  logger_.Debug("💾 successfully cached", "id", request.id, "rep", request.rep, "file", path, "size",
                bytes->size());
  if (!face && observer_) observer_->ItemCached(request.id, path);
}

bool Worker::ReserveDeferredRequest(const cache::Request& request) {
  std::lock_guard lock(deferred_requests_mu_);
  return deferred_requests_in_flight_.insert(request).second;
}

void Worker::ReleaseDeferredRequest(const cache::Request& request) {
  std::lock_guard lock(deferred_requests_mu_);
  deferred_requests_in_flight_.erase(request);
}

}  // namespace brendolax::cache
