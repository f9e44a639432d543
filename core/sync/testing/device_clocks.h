// The clocks of a sync test over two devices: one time, moved on by a millisecond at
// every reading of any clock, which the service reads as it is and this device with a
// skew of its own. A jump moves the time on for both, so that the change one side makes
// next is stamped after everything the other side stamped before. A device's clock may
// stand at a time it read before, as a coarse clock does between its ticks: what it
// stamps then carries the time of what it stamped last.
//
//   WorldTime time;
//   DeviceClock service(time), here(time, base::hours(1));  // this device an hour ahead
//   time.Jump(base::seconds(5));
//   here.Stand(stamped);  // every reading gives `stamped` ...
//   here.Go();            // ... until it runs again
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "core/base/clock.h"
#include "core/base/time.h"

namespace brendolax::sync::testing {

class WorldTime {
 public:
  // The time, one millisecond later than the reading before.
  base::Time Read() { return kStart.Add(base::milliseconds(ms_.fetch_add(1) + 1)); }
  void Jump(base::Duration d) {
    ms_.fetch_add(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  }

 private:
  static inline const base::Time kStart = base::Time::FromUnix(1'767'225'600);  // 2026-01-01Z
  std::atomic<int64_t> ms_{0};
};

class DeviceClock : public base::Clock {
 public:
  explicit DeviceClock(WorldTime& time, base::Duration skew = {}) : time_(time), skew_(skew) {}

  base::Duration skew() const { return skew_; }

  void Stand(const base::Time& at) {
    std::lock_guard lock(mu_);
    standing_ = at;
  }
  void Go() {
    std::lock_guard lock(mu_);
    standing_.reset();
  }

  base::Time Now() override {
    {
      std::lock_guard lock(mu_);
      if (standing_) return *standing_;
    }
    return time_.Read().Add(skew_);
  }
  base::SteadyTime SteadyNow() override { return base::SystemClock().SteadyNow(); }
  void Sleep(base::Duration d) override { base::SystemClock().Sleep(d); }
  std::unique_ptr<base::Timer> AfterFunc(base::Duration d, std::function<void()> f) override {
    return base::SystemClock().AfterFunc(d, std::move(f));
  }

 private:
  WorldTime& time_;
  const base::Duration skew_;
  std::mutex mu_;
  std::optional<base::Time> standing_;
};

}  // namespace brendolax::sync::testing
