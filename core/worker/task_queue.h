// The bounded queue between a pool's submitters and its workers.
//
// Submitters block while the queue is full; workers block while it is empty. Closing
// lets the workers drain what is queued; cancelling makes them stop at once. Both
// refuse further tasks, so that nobody waits for room that will never come.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "core/base/context.h"

namespace brendolax::worker {

using Task = std::function<void(const base::Context&)>;

class TaskQueue {
 public:
  explicit TaskQueue(size_t capacity) : capacity_(capacity) {}

  // Appends the task, waiting while `capacity` tasks are queued. False when the queue
  // was closed or cancelled before there was room.
  bool Push(Task task);
  // The oldest task, waiting while none is queued; nothing once the queue is closed and
  // drained, or cancelled.
  std::optional<Task> Pop();

  void Close();
  // Stops every waiter and drops the queued tasks.
  void Cancel();

 private:
  bool ClaimPopperWakeLocked();

  const size_t capacity_;
  std::mutex mu_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::deque<Task> tasks_;
  bool closed_ = false;
  bool cancelled_ = false;
  // Threads asleep on the two conditions, and poppers told to wake that have not yet.
  int sleeping_poppers_ = 0;
  int sleeping_pushers_ = 0;
  int pending_popper_wakes_ = 0;
};

}  // namespace brendolax::worker
