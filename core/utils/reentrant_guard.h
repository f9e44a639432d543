// Runs one background function at most once at a time: a start while it runs is
// dropped (neither queued nor remembered).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/base/context.h"

namespace brendolax::utils {

class ReentrantGuard {
 public:
  using Function = std::function<void(const base::Context&)>;

  explicit ReentrantGuard(Function f) : f_(std::move(f)) {}
  ~ReentrantGuard();
  ReentrantGuard(const ReentrantGuard&) = delete;
  ReentrantGuard& operator=(const ReentrantGuard&) = delete;

  // Starts a run on a new thread with a child context of `parent`, unless one is
  // active; returns at once.
  void Start(const base::Context& parent);
  bool IsRunning();
  // Blocks until the active run has ended; returns at once when none is active.
  void Wait();
  // Cancels the active run's context and returns at once; the run ends when the
  // function notices.
  void Cancel();

 private:
  Function f_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool running_ = false;
  base::CancelFunc cancel_;
  std::thread thread_;  // the current or last run
};

}  // namespace brendolax::utils
