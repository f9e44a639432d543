// The core's runs for the intake's tests: every call is recorded in order, the
// "running" answers are set by the test, and Go runs its function at once on
// the caller's thread, so a test sees the whole sequence when the call returns.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/intake/background_runs.h"

namespace brendolax::intake::testing {

class FakeBackgroundRuns final : public BackgroundRuns {
 public:
  bool sync_running = false;
  bool upload_running = false;

  std::vector<std::string> Take() {
    std::lock_guard lock(mu_);
    return std::exchange(calls_, {});
  }

  bool SyncRunning() override { return sync_running; }
  bool UploadRunning() override { return upload_running; }
  void CancelSync() override { Record("CancelSync"); }
  void CancelUploads() override { Record("CancelUploads"); }
  void StopSync() override { Record("StopSync"); }
  void StartSync() override { Record("StartSync"); }
  void StartUploads() override { Record("StartUploads"); }
  void WaitForSync() override { Record("WaitForSync"); }
  void ReloadGrid() override { Record("ReloadGrid"); }
  void Go(std::function<void()> f) override {
    Record("Go");
    f();
  }

 private:
  void Record(std::string call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }

  std::mutex mu_;
  std::vector<std::string> calls_;
};

}  // namespace brendolax::intake::testing
