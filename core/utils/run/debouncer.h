// Runs only the last of a burst of calls, a quiet time after it; a newer call cancels
// the context of a run that has already started.
//
// Each run has a thread of its own, owned by the debouncer: destroying the debouncer
// cancels what is pending or running and waits until every run has returned, so no run
// outlives the objects its function refers to.
#pragma once

#include <functional>
#include <memory>

#include "core/base/clock.h"
#include "core/base/context.h"

namespace brendolax::utils {

class Debouncer {
 public:
  explicit Debouncer(base::Duration timeout, base::Clock& clock = base::SystemClock());
  // Close.
  ~Debouncer();
  Debouncer(const Debouncer&) = delete;
  Debouncer& operator=(const Debouncer&) = delete;

  // Schedules `f` to run `timeout` from now on a thread of its own, dropping a pending
  // call and cancelling a run already started (which may still overlap the next one).
  // Returns at once.
  void Debounce(std::function<void(const base::Context&)> f);
  // Drops a pending call and cancels a run already started.
  void Cancel();
  // Cancels as Cancel does, refuses every later call and waits for every run that has
  // started: once it returns, no run of this debouncer is under way or to come.
  void Close();

 private:
  struct State;
  // Shared with the timer's call, which may fire while the debouncer is destroyed.
  std::shared_ptr<State> state_;
};

}  // namespace brendolax::utils
