/*
 * A run is active from the moment Start sets running_ under mutex_, before the thread exists,
 * until the run clears it under the same lock and wakes Wait. The ended thread stays in thread_
 * until the next Start or the destructor joins it. Cancelling only signals the context, so Hold
 * and the destructor last as long as f_ takes to return.
 */
#include "core/utils/run/reentrant_guard.h"

#include "core/utils/run/recover.h"

namespace brendolax::utils {

ReentrantGuard::~ReentrantGuard() {
  Close();
  std::thread last;
  {
    std::lock_guard lock(mutex_);
    last = std::move(thread_);
  }
  // Joined outside mutex_, because the ending run still needs that lock to clear running_.
  if (last.joinable()) last.join();
}

void ReentrantGuard::Start(const base::Context& parent) {
  std::thread previous;
  {
    std::lock_guard lock(mutex_);
    if (running_ || closed_ || holds_ > 0) return;
    running_ = true;
    auto [ctx, cancel] = base::WithCancel(parent);
    cancel_ = cancel;
    previous = std::move(thread_);
    thread_ = std::thread([this, ctx = ctx, cancel = cancel] {
      RecoverFunction([&] { f_(ctx); });
      cancel();
      std::lock_guard lock(mutex_);
      running_ = false;
      ended_.notify_all();
    });
  }
  // The previous run has ended; its thread only needs collecting.
  if (previous.joinable()) previous.join();
}

bool ReentrantGuard::IsRunning() {
  std::lock_guard lock(mutex_);
  return running_;
}

void ReentrantGuard::Wait() {
  std::unique_lock lock(mutex_);
  if (running_ && thread_.get_id() == std::this_thread::get_id()) return;
  ended_.wait(lock, [this] { return !running_; });
}

void ReentrantGuard::Cancel() {
  std::lock_guard lock(mutex_);
  if (running_ && cancel_) cancel_();
}

void ReentrantGuard::Hold() {
  {
    std::lock_guard lock(mutex_);
    ++holds_;
    if (running_ && cancel_) cancel_();
  }
  Wait();
}

void ReentrantGuard::Release() {
  std::lock_guard lock(mutex_);
  if (holds_ > 0) --holds_;
}

void ReentrantGuard::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  if (running_ && cancel_) cancel_();
}

}  // namespace brendolax::utils
