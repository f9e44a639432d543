// Runs only the last of a burst of calls, a quiet time after it; a newer call cancels
// the context of a run that has already started.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "core/base/clock.h"
#include "core/base/context.h"

namespace brendolax::utils {

class Debouncer {
 public:
  explicit Debouncer(base::Duration timeout, base::Clock& clock = base::SystemClock())
      : timeout_(timeout), clock_(clock) {}
  ~Debouncer() { Cancel(); }

  // Schedules `f` to run `timeout` from now on a thread of its own, dropping a pending
  // call and cancelling a run already started. Returns at once.
  void Debounce(std::function<void(const base::Context&)> f);
  // Drops a pending call and cancels a run already started.
  void Cancel();

 private:
  void StopLocked();

  const base::Duration timeout_;
  base::Clock& clock_;
  std::mutex mu_;
  std::unique_ptr<base::Timer> timer_;
  base::CancelFunc cancel_;
};

}  // namespace brendolax::utils
