// A fixed set of worker threads fed from one queue of up to 1024 waiting tasks.
//
// Photo tasks hold one of the pool's global slots while they run, video tasks a global
// slot and one of the fewer video slots. A worker whose task waits for a slot takes no
// other task meanwhile, so the slots bound how many tasks run at once whatever the
// worker count. The pool does not read task results; a task reports its own errors. A
// failure that leaves a task (an exception) is stopped at the worker and reported
// (task_failure.h), and the worker goes on with the next task.
//
// A pool is made, started, fed and waited for. Ending its context ends every worker at
// its next take from the queue (tasks still queued never run); a task submitted then, or
// after Wait, is refused instead of waiting for room.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/worker/task_queue.h"

namespace brendolax::worker {

// The refusal of a task submitted after Wait.
const base::Error& ErrPoolClosed();

class WorkerPool {
 public:
  static constexpr size_t kQueueCapacity = 1024;

  // A limit of 0 means no slots of that kind: the tasks run like plain ones.
  WorkerPool(base::Context ctx, int worker_count, int video_limit, int global_limit);
  // Waits, as Wait does.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Starts the workers and returns at once; a second call does nothing.
  void Start();

  // Each appends a task, waiting while the queue is full. The task receives the pool's
  // context. A refusal is ErrPoolClosed() after Wait, or wraps the context's error once
  // the context has ended.
  base::Result<> Submit(Task task);
  base::Result<> SubmitPhoto(Task task);
  base::Result<> SubmitVideo(Task task);

  // Closes the queue and waits until every worker has ended; queued tasks run first
  // unless the context ends. May be called again; later calls return at once.
  void Wait();

  int max_video_workers() const { return max_video_workers_; }

 private:
  using Semaphore = std::counting_semaphore<>;
  void RunWorker();

  const base::Context ctx_;
  const int worker_count_;
  const int max_video_workers_;
  const std::unique_ptr<Semaphore> video_slots_;   // none without a video limit
  const std::unique_ptr<Semaphore> global_slots_;  // none without a global limit
  // Shared with the context's end callback, which may still run while the pool goes.
  const std::shared_ptr<TaskQueue> queue_;
  const base::Context::Registration cancel_queue_;

  std::mutex workers_mu_;  // guards workers_ and the started/waited states
  std::vector<std::thread> workers_;
  bool started_ = false;
  bool waited_ = false;
};

std::unique_ptr<WorkerPool> NewWorkerPool(base::Context ctx, int worker_count);
std::unique_ptr<WorkerPool> NewWorkerPoolWithLimits(base::Context ctx, int worker_count,
                                                    int video_limit, int global_limit);

}  // namespace brendolax::worker
