// Runs one background function at most once at a time: a start while it runs is
// dropped (neither queued nor remembered), and so is a start while the guard is held
// or after it is closed.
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
  // Close, then waits for the last run's thread.
  ~ReentrantGuard();
  ReentrantGuard(const ReentrantGuard&) = delete;
  ReentrantGuard& operator=(const ReentrantGuard&) = delete;

  // Starts a run on a new thread with a child context of `parent`, unless one is
  // active, the guard is held or it is closed; returns at once.
  void Start(const base::Context& parent);
  bool IsRunning();
  // Blocks until the active run has ended; returns at once when none is active, and
  // when called by the run itself, which would otherwise wait for its own end.
  void Wait();
  // Cancels the active run's context and returns at once; the run ends when the
  // function notices.
  void Cancel();

  // Refuses every start until the matching Release (holds nest), cancels the active
  // run and waits for it as Wait does: whatever the caller does next, no run of this
  // guard is under way.
  void Hold();
  void Release();
  // Refuses every later start and cancels the active run; returns at once (Wait
  // waits for it).
  void Close();

 private:
  Function f_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool running_ = false;
  bool closed_ = false;
  int holds_ = 0;
  base::CancelFunc cancel_;
  std::thread thread_;  // the current or last run
};

}  // namespace brendolax::utils
