// The cache worker: fills the representation cache in the background. A request names a
// medium (or, for "face_thumbnail", a face) and a representation; a thread of the worker
// looks it up, and for a missing entry calls the supplier, stores what it returns and
// tells the observer the entry is ready.
//
// Requests wait in a LIFO queue of 300 per lane: normal requests (what the user waits
// for) are served newest first and never deduplicated; deferred requests (background
// work) run only while no normal request waits or runs, at most one fewer than the
// threads at a time, and never twice for the same medium and representation. Nothing
// is returned to requesters: outcomes are log lines and observer calls.
//
// A failure that stops a request's processing is caught on its thread, recorded as a
// crash event, and the thread goes on with the next request.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/cache/cache.h"
#include "core/cache/deferred_lifo.h"
#include "core/cache/wait_group.h"
#include "core/crash/crash_handler.h"

namespace brendolax::cache {

// The representation name of face thumbnails, whose id is a face embedding's.
inline constexpr std::string_view kFaceThumbnailRep = "face_thumbnail";
// Requests each lane keeps; older ones are dropped.
inline constexpr int kWorkerQueueSize = 300;

struct Request {
  int64_t id = 0;
  std::string rep;

  bool operator==(const Request&) const = default;
};

struct RequestHash {
  size_t operator()(const Request& r) const;
};

// Produces the bytes of a missing entry.
using Supplier =
    std::function<base::Result<std::vector<uint8_t>>(const base::Context&, const Request&)>;

class Observer {
 public:
  virtual ~Observer() = default;
  // The representation of `id` is in the cache at `path`.
  virtual void ItemCached(int64_t id, const std::string& path) = 0;
};

class Worker {
 public:
  // `observer` and `crash_handler` may be null; without a crash handler a stopped
  // request is only logged.
  Worker(int worker_count, std::shared_ptr<Cache> cache, Supplier supplier,
         std::shared_ptr<Observer> observer, base::Logger logger,
         crash::CrashHandler* crash_handler);
  // Stops the worker when it runs.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Lets the threads run; a started or stopped worker is not started again. The threads
  // themselves are made with the first request: most runs of the program ask the cache
  // for nothing.
  void Start();
  void Request(int64_t id, std::string rep);
  // Queues nothing while the same request is queued or in progress.
  void RequestDeferred(int64_t id, std::string rep);
  // Blocks until every accepted normal request has been processed or dropped.
  void WaitForCompletion();
  // Closes the queue and blocks until every thread has ended.
  void Wait();
  // Cancels the suppliers' context, drains the queue and joins the threads; nothing
  // when not started. Never call it from a worker thread.
  void Stop();

 private:
  // Makes the threads of a started worker once a request is queued.
  void Requested();
  void StartThreadsLocked();
  void Run();
  void ProcessCacheTask(const cache::Request& request);
  bool ReserveDeferredRequest(const cache::Request& request);
  void ReleaseDeferredRequest(const cache::Request& request);

  const int worker_count_;
  const Supplier supplier_;
  LIFOWithDeferredQueue<cache::Request> queue_;
  const std::shared_ptr<Cache> cache_;
  const std::shared_ptr<Observer> observer_;
  const base::Logger logger_;
  crash::CrashHandler* const crash_handler_;

  std::mutex lifecycle_mu_;  // guards the fields below and serialises Start, Wait and Stop
  bool started_ = false;
  bool stopped_ = false;
  bool requested_ = false;            // a request was queued
  std::atomic<bool> running_{false};  // the threads are made: requests need no lock
  base::Context ctx_;
  base::CancelFunc cancel_;
  std::vector<std::thread> threads_;

  WaitGroup item_wait_group_;
  std::mutex deferred_requests_mu_;
  std::unordered_set<cache::Request, RequestHash> deferred_requests_in_flight_;
};

// A worker of `worker_count` threads whose queue runs at most worker_count - 1 deferred
// requests at once (at least 1); nothing runs until Start.
std::unique_ptr<Worker> NewCacheWorker(int worker_count, std::shared_ptr<Cache> cache,
                                       Supplier supplier, std::shared_ptr<Observer> observer,
                                       base::Logger logger,
                                       crash::CrashHandler* crash_handler = nullptr);

}  // namespace brendolax::cache
