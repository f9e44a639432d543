/*
 * Runs submitted tasks on a fixed set of threads that share one queue. Submit pushes a task and
 * RunWorker pops it and calls it with the pool's context; photo and video tasks are first wrapped
 * so that the worker, not the submitter, waits for their slots. The end of the context cancels the
 * queue through a callback, while Wait closes it and joins the threads once it is drained.
 */
#include "core/worker/worker_pool.h"

#include "core/base/format.h"
#include "core/worker/task_failure.h"

namespace brendolax::worker {

namespace {

// A null result stands for "no limit": SlotHold then neither waits nor releases.
std::unique_ptr<std::counting_semaphore<>> SlotsFor(int limit) {
  if (limit <= 0) return nullptr;
  return std::make_unique<std::counting_semaphore<>>(limit);
}

// Holds one slot for as long as it lives, so that a failure unwinding out of a task
// still gives the slot back.
class SlotHold {
 public:
  explicit SlotHold(std::counting_semaphore<>* slots) : slots_(slots) {
    if (slots_) slots_->acquire();
  }
  ~SlotHold() {
    if (slots_) slots_->release();
  }
  SlotHold(const SlotHold&) = delete;
  SlotHold& operator=(const SlotHold&) = delete;

 private:
  std::counting_semaphore<>* slots_;
};

}  // namespace

const base::Error& ErrPoolClosed() {
  static const base::Error e("worker pool closed");
  return e;
}

WorkerPool::WorkerPool(base::Context ctx, int worker_count, int video_limit, int global_limit)
    : ctx_(std::move(ctx)),
      worker_count_(worker_count),
      max_video_workers_(video_limit),
      video_slots_(SlotsFor(video_limit)),
      global_slots_(SlotsFor(global_limit)),
      queue_(std::make_shared<TaskQueue>(kQueueCapacity)),
      cancel_queue_(ctx_.OnDone([queue = std::weak_ptr<TaskQueue>(queue_)] {
        // The callback holds the queue weakly, so it does not keep it alive after the pool; the
        // locked pointer keeps it alive through Cancel.
        if (auto q = queue.lock()) q->Cancel();
      })) {}

WorkerPool::~WorkerPool() { Wait(); }

void WorkerPool::Start() {
  std::lock_guard lock(workers_mu_);
  // After Wait no thread may be added, since nothing might join it.
  if (started_ || waited_) return;
  started_ = true;
  workers_.reserve(worker_count_);
  for (int i = 0; i < worker_count_; ++i) workers_.emplace_back([this] { RunWorker(); });
}

void WorkerPool::RunWorker() {
  while (std::optional<Task> task = queue_->Pop()) {
    // Pop may hand out a task just before the context ends; this check drops it instead of running
    // it.
    if (ctx_.Done()) return;
    try {
      (*task)(ctx_);
    } catch (...) {
      ReportTaskFailure();
    }
  }
}

base::Result<> WorkerPool::Submit(Task task) {
  // The context is asked first because it may have ended before its callback cancels the queue.
  if (!ctx_.Done() && queue_->Push(std::move(task))) return base::Ok();
  // The context's error wins over ErrPoolClosed when the pool was both waited for and cancelled.
  if (std::optional<base::Error> err = ctx_.Err()) {
    return base::Errorf("worker pool stopped: %w", *err);
  }
  return ErrPoolClosed();
}

base::Result<> WorkerPool::SubmitPhoto(Task task) {
  return Submit([this, task = std::move(task)](const base::Context& ctx) {
    SlotHold global(global_slots_.get());
    task(ctx);
  });
}

base::Result<> WorkerPool::SubmitVideo(Task task) {
  return Submit([this, task = std::move(task)](const base::Context& ctx) {
    // Global before video: a video waiting for its video slot already holds a global one. Photos
    // take no video slot, so the two kinds cannot wait on each other in a circle.
    SlotHold global(global_slots_.get());
    SlotHold video(video_slots_.get());
    task(ctx);
  });
}

void WorkerPool::Wait() {
  // Closing comes before the joins, as an idle worker would otherwise sleep in Pop for good. A
  // task must not call this, because its worker would join itself.
  queue_->Close();
  std::lock_guard lock(workers_mu_);
  waited_ = true;
  for (std::thread& w : workers_) w.join();
  workers_.clear();
}

std::unique_ptr<WorkerPool> NewWorkerPool(base::Context ctx, int worker_count) {
  return std::make_unique<WorkerPool>(std::move(ctx), worker_count, 0, 0);
}

std::unique_ptr<WorkerPool> NewWorkerPoolWithLimits(base::Context ctx, int worker_count,
                                                    int video_limit, int global_limit) {
  return std::make_unique<WorkerPool>(std::move(ctx), worker_count, video_limit, global_limit);
}

}  // namespace brendolax::worker
