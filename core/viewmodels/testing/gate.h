// Holds one call of a fake until the test lets it through, so that a test can act while
// a background step is inside it:
//
//   testing::Gate gate("range");
//   library.SetHook(std::ref(gate));
//   … start the work on a thread …; gate.WaitUntilHeld(); … act …; gate.Release();
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "core/base/error.h"

namespace brendolax::viewmodels::testing {

class Gate {
 public:
  // Holds the first call whose text starts with `prefix`.
  explicit Gate(std::string prefix) : prefix_(std::move(prefix)) {}

  base::Result<> operator()(const std::string& call) {
    std::unique_lock lock(mu_);
    if (used_ || !call.starts_with(prefix_)) return base::Ok();
    used_ = true;
    held_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return !held_; });
    return base::Ok();
  }
  void WaitUntilHeld() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return held_; });
  }
  void Release() {
    std::lock_guard lock(mu_);
    held_ = false;
    cv_.notify_all();
  }

 private:
  std::string prefix_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool used_ = false;
  bool held_ = false;
};

}  // namespace brendolax::viewmodels::testing
