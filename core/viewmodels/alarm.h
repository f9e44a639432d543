// A one-shot wake-up on a Clock for a background step that waits before it acts, so that
// tests drive the wait with a fake clock instead of real time.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/base/clock.h"
#include "core/base/context.h"

namespace brendolax::viewmodels {

class Alarm {
 public:
  // Armed at once: the delay counts from here, not from the first Wait.
  Alarm(base::Clock& clock, base::Duration delay);
  // Stops the timer when it has not rung.
  ~Alarm();
  Alarm(const Alarm&) = delete;
  Alarm& operator=(const Alarm&) = delete;

  // Blocks until the delay has passed (true) or `ctx` has ended first (false).
  bool Wait(const base::Context& ctx);

 private:
  // Shared with the timer's call, which may come after the alarm has gone.
  struct Bell {
    std::mutex mu;
    std::condition_variable cv;
    bool rang = false;
  };
  std::shared_ptr<Bell> bell_ = std::make_shared<Bell>();
  std::unique_ptr<base::Timer> timer_;
};

}  // namespace brendolax::viewmodels
