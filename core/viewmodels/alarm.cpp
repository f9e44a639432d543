/*
 * Blocks a thread until a clock's timer sets a flag or a context ends; both callbacks notify under
 * the mutex, so no wake-up slips in between the waiter's test and its sleep.
 */
#include "core/viewmodels/alarm.h"

namespace brendolax::viewmodels {

Alarm::Alarm(base::Clock& clock, base::Duration delay) {
  timer_ = clock.AfterFunc(delay, [bell = bell_] {
    std::lock_guard lock(bell->mu);
    bell->rang = true;
    bell->cv.notify_all();
  });
}

Alarm::~Alarm() { timer_->Stop(); }

bool Alarm::Wait(const base::Context& ctx) {
  const base::Context::Registration ended = ctx.OnDone([bell = bell_] {
    std::lock_guard lock(bell->mu);
    bell->cv.notify_all();
  });
  std::unique_lock lock(bell_->mu);
  bell_->cv.wait(lock, [&] { return bell_->rang || ctx.Done(); });
  return bell_->rang;
}

}  // namespace brendolax::viewmodels
