// The calls a fake delegate received, as texts such as "OpenShare(https://x)", kept in
// the order they arrived from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace brendolax::screens::testing {

class CallLog {
 public:
  void Add(std::string call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
    cv_.notify_all();
  }
  void Clear() {
    std::lock_guard lock(mu_);
    calls_.clear();
  }
  std::vector<std::string> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  // Waits until `count` calls arrived; false when they did not within a time no healthy
  // run comes near.
  bool WaitFor(size_t count) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return calls_.size() >= count; });
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<std::string> calls_;
};

}  // namespace brendolax::screens::testing
