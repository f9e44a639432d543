#include "core/utils/debouncer.h"

#include "core/utils/recover.h"

namespace brendolax::utils {

void Debouncer::StopLocked() {
  // A timer that has already fired has a run going (or done): tell it to stop.
  if (timer_ && !timer_->Stop() && cancel_) cancel_();
}

void Debouncer::Debounce(std::function<void(const base::Context&)> f) {
  std::lock_guard lock(mu_);
  StopLocked();
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  cancel_ = cancel;
  timer_ = clock_.AfterFunc(timeout_, [f = std::move(f), ctx = ctx] {
    RecoverFunction([&] { f(ctx); });
  });
}

void Debouncer::Cancel() {
  std::lock_guard lock(mu_);
  StopLocked();
  timer_.reset();
  cancel_ = nullptr;
}

}  // namespace brendolax::utils
