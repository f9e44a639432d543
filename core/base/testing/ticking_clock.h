// A clock for tests whose order of events is the order of the times they stamp: the wall
// time starts at a fixed instant and every reading of it is one millisecond later than
// the reading before, on any thread. Monotonic time, sleeping and timers are the
// system's.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/base/clock.h"

namespace brendolax::base::testing {

class TickingClock : public Clock {
 public:
  SteadyTime SteadyNow() override { return SystemClock().SteadyNow(); }
  Time Now() override { return kStart.Add(milliseconds(ticks_.fetch_add(1) + 1)); }
  void Sleep(Duration d) override { SystemClock().Sleep(d); }
  std::unique_ptr<Timer> AfterFunc(Duration d, std::function<void()> f) override {
    return SystemClock().AfterFunc(d, std::move(f));
  }

 private:
  static inline const Time kStart = Time::FromUnix(1'767'225'600);  // 2026-01-01T00:00:00Z
  std::atomic<int64_t> ticks_{0};
};

}  // namespace brendolax::base::testing
