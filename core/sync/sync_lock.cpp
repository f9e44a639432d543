#include "core/sync/sync_lock.h"

namespace brendolax::sync {

SyncLock::Held::~Held() {
  if (lock_) lock_->Release();
}

base::Result<SyncLock::Held> SyncLock::Acquire(const base::Context& ctx) {
  {
    // The context's end wakes the wait; taking the mutex first means the wake cannot
    // fall between the waiter's test and its sleep.
    const base::Context::Registration woken = ctx.OnDone([this] {
      { std::lock_guard lock(mu_); }
      free_.notify_all();
    });
    std::unique_lock lock(mu_);
    free_.wait(lock, [&] { return !held_ || ctx.Done(); });
    if (held_) return *ctx.Err();
    held_ = true;
  }
  Held held(this);
  if (auto err = ctx.Err()) return *err;
  return held;
}

void SyncLock::Release() {
  {
    std::lock_guard lock(mu_);
    held_ = false;
  }
  free_.notify_all();
}

}  // namespace brendolax::sync
