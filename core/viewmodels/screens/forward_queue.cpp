/*
 * At most one worker exists at a time: the mutex guards both the queue and draining_, so a post
 * either starts the worker or leaves its forward to the running one.
 */
#include "core/viewmodels/screens/forward_queue.h"

#include <utility>

#include "core/utils/run/recover.h"

namespace brendolax::screens {

void ForwardQueue::Post(std::function<void()> forward) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(forward));
    if (draining_) return;
    draining_ = true;
  }
  if (!tasks_.Go([this](const base::Context&) { Drain(); })) {
    // The owner is closing: nobody is left to hear of the change.
    std::lock_guard lock(mu_);
    queue_.clear();
    draining_ = false;
  }
}

void ForwardQueue::Drain() {
  for (;;) {
    std::function<void()> forward;
    {
      std::lock_guard lock(mu_);
      if (queue_.empty()) {
        draining_ = false;
        return;
      }
      forward = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the mutex released, so a forward may itself post.
    utils::RecoverFunction(forward);
  }
}

}  // namespace brendolax::screens
