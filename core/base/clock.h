// The clock that time-based behaviour reads: monotonic time, sleeping and timers.
//
// Code that waits or measures takes a Clock (SystemClock() by default) so that tests can
// drive it with a FakeClock instead of real time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/base/time.h"

namespace brendolax::base {

using SteadyTime = std::chrono::steady_clock::time_point;

// A pending call of a function at a later time.
class Timer {
 public:
  virtual ~Timer() = default;
  // Prevents the call; false when it has already fired (or was stopped before).
  virtual bool Stop() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual SteadyTime SteadyNow() = 0;
  virtual Time Now() = 0;
  virtual void Sleep(Duration d) = 0;
  // Calls `f` once, `d` from now, on the clock's timer thread (a fake clock: on the
  // thread that advances it). `f` must be short and must not block; longer work goes
  // to a thread that the caller owns.
  virtual std::unique_ptr<Timer> AfterFunc(Duration d, std::function<void()> f) = 0;
};

// Real time.
Clock& SystemClock();

// Runs `f` on the process's timer thread at `when`; for short, non-blocking work only
// (ending contexts). Returns a handle that can stop it.
std::unique_ptr<Timer> ScheduleOnTimerThread(SteadyTime when, std::function<void()> f);

}  // namespace brendolax::base
