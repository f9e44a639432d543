#include "core/worker/task_queue.h"

namespace brendolax::worker {

bool TaskQueue::Push(Task task) {
  bool wake;
  {
    std::unique_lock lock(mu_);
    while (!closed_ && !cancelled_ && tasks_.size() >= capacity_) {
      ++sleeping_pushers_;
      not_full_.wait(lock);
      --sleeping_pushers_;
    }
    if (closed_ || cancelled_) return false;
    tasks_.push_back(std::move(task));
    wake = ClaimPopperWakeLocked();
  }
  if (wake) not_empty_.notify_one();
  return true;
}

std::optional<Task> TaskQueue::Pop() {
  std::optional<Task> task;
  bool wake_popper;
  bool wake_pusher;
  {
    std::unique_lock lock(mu_);
    while (!closed_ && !cancelled_ && tasks_.empty()) {
      ++sleeping_poppers_;
      not_empty_.wait(lock);
      --sleeping_poppers_;
      if (pending_popper_wakes_ > 0) --pending_popper_wakes_;
    }
    if (cancelled_ || tasks_.empty()) return std::nullopt;
    task = std::move(tasks_.front());
    tasks_.pop_front();
    wake_popper = ClaimPopperWakeLocked();
    wake_pusher = sleeping_pushers_ > 0;
  }
  if (wake_popper) not_empty_.notify_one();
  if (wake_pusher) not_full_.notify_one();
  return task;
}

// Wakes one sleeping worker at a time, and the woken one wakes the next while tasks are
// left. Waking a thread costs far more than a short task; a worker that is already on
// its way drains what queues up meanwhile, so a steady stream of short tasks needs few
// wake-ups, while a burst of long ones still reaches every worker.
bool TaskQueue::ClaimPopperWakeLocked() {
  if (tasks_.empty() || sleeping_poppers_ == 0 || pending_popper_wakes_ > 0) return false;
  ++pending_popper_wakes_;
  return true;
}

void TaskQueue::Close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  not_empty_.notify_all();
  not_full_.notify_all();
}

void TaskQueue::Cancel() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mu_);
    cancelled_ = true;
    dropped.swap(tasks_);
  }
  not_empty_.notify_all();
  not_full_.notify_all();
  // `dropped` releases what the tasks hold outside the lock.
}

}  // namespace brendolax::worker
