// A Clock for tests: time stands still until the test advances it.
#pragma once

#include <mutex>
#include <vector>

#include "core/base/clock.h"

namespace brendolax::base {

class FakeClock : public Clock {
 public:
  SteadyTime SteadyNow() override;
  Time Now() override;
  // Sleeping advances the clock at once, firing the timers that fall due.
  void Sleep(Duration d) override;
  // The function runs on the thread that advances the clock past its time.
  std::unique_ptr<Timer> AfterFunc(Duration d, std::function<void()> f) override;

  void Advance(Duration d);
  // Every duration passed to Sleep, in order.
  std::vector<Duration> Sleeps();

 private:
  struct Pending;
  std::mutex mu_;
  SteadyTime now_{};
  Time wall_ = Time::FromUnix(1'767'225'600);  // 2026-01-01T00:00:00Z
  std::vector<Duration> sleeps_;
  std::vector<std::shared_ptr<Pending>> pending_;
};

}  // namespace brendolax::base
