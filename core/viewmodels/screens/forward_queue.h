// The forwards of one view model to its delegate, run one at a time in the order they were
// posted, on a thread of the view model's task group.
//
// A view model applies a change to its own state first and tells the core afterwards,
// without waiting for it. Were each forward a thread of its own, two quick toggles of one
// setting could reach the core in either order and leave the stored setting opposite to
// the screen. Posting while the view model's lock is held orders the forwards as the
// changes were made.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "core/utils/run/task_group.h"

namespace brendolax::screens {

class ForwardQueue {
 public:
  // The worker runs on `tasks`, which must outlive the queue; closing the group lets the
  // worker finish what is queued and drops later forwards.
  explicit ForwardQueue(utils::TaskGroup& tasks) : tasks_(tasks) {}
  ForwardQueue(const ForwardQueue&) = delete;
  ForwardQueue& operator=(const ForwardQueue&) = delete;

  // Returns at once. A failure that escapes a forward is logged and the next one runs.
  void Post(std::function<void()> forward);

 private:
  void Drain();

  utils::TaskGroup& tasks_;
  std::mutex mu_;
  std::deque<std::function<void()>> queue_;
  bool draining_ = false;  // a worker runs and will take what is queued
};

}  // namespace brendolax::screens
