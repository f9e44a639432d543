/*
 * Runs timers by hand: AfterFunc queues entries, and Advance moves the clock from one due entry to
 * the next. One mutex guards the clock, the queue and the done flags. Stop and Advance both set
 * that flag under it, so a timer is either stopped or fired.
 */
#include "core/base/fake_clock.h"

#include <algorithm>

namespace brendolax::base {

struct FakeClock::Pending {
  SteadyTime when;
  std::function<void()> f;
  bool done = false;
};

namespace {

// Borrows the clock's mutex, so the clock must outlive any call to Stop.
class FakeTimer : public Timer {
 public:
  FakeTimer(std::mutex& mu, std::shared_ptr<void> pending, bool& done)
      : mu_(mu), pending_(std::move(pending)), done_(done) {}
  bool Stop() override {
    std::lock_guard lock(mu_);
    if (done_) return false;
    done_ = true;
    return true;
  }

 private:
  std::mutex& mu_;
  std::shared_ptr<void> pending_;  // keeps `done_` alive
  bool& done_;
};

}  // namespace

SteadyTime FakeClock::SteadyNow() {
  std::lock_guard lock(mu_);
  return now_;
}

Time FakeClock::Now() {
  std::lock_guard lock(mu_);
  return wall_;
}

void FakeClock::Sleep(Duration d) {
  {
    std::lock_guard lock(mu_);
    sleeps_.push_back(d);
  }
  // Advance locks the mutex itself, so the block above has to release it first.
  Advance(d);
}

std::unique_ptr<Timer> FakeClock::AfterFunc(Duration d, std::function<void()> f) {
  std::lock_guard lock(mu_);
  auto p = std::make_shared<Pending>(Pending{now_ + d, std::move(f)});
  pending_.push_back(p);
  return std::make_unique<FakeTimer>(mu_, p, p->done);
}

void FakeClock::Advance(Duration d) {
  SteadyTime target;
  {
    std::lock_guard lock(mu_);
    target = now_ + d;
  }
  // Fire due timers one at a time, in time order, with the clock at each one's time.
  for (;;) {
    std::function<void()> f;
    {
      std::lock_guard lock(mu_);
      std::erase_if(pending_, [](const auto& p) { return p->done; });
      auto next = std::min_element(pending_.begin(), pending_.end(),
                                   [](const auto& a, const auto& b) { return a->when < b->when; });
      if (next == pending_.end() || (*next)->when > target) {
        wall_ = wall_.Add(target - now_);
        now_ = target;
        return;
      }
      wall_ = wall_.Add((*next)->when - now_);
      now_ = (*next)->when;
      (*next)->done = true;
      f = std::move((*next)->f);
    }
    // Called without the lock, so the function may read the clock, stop a timer or add one; an
    // added timer due by `target` fires in this same Advance.
    f();
  }
}

std::vector<Duration> FakeClock::Sleeps() {
  std::lock_guard lock(mu_);
  return sleeps_;
}

}  // namespace brendolax::base
