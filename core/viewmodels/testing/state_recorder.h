// Keeps every state a view model pushes, for tests; states may arrive on any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace brendolax::viewmodels::testing {

template <class State>
class StateRecorder {
 public:
  // The handler to register.
  std::function<void(const State&)> Handler() {
    return [this](const State& state) {
      std::lock_guard lock(mu_);
      states_.push_back(state);
      cv_.notify_all();
    };
  }

  size_t Count() const {
    std::lock_guard lock(mu_);
    return states_.size();
  }
  std::vector<State> All() const {
    std::lock_guard lock(mu_);
    return states_;
  }
  State Last() const {
    std::lock_guard lock(mu_);
    return states_.empty() ? State() : states_.back();
  }

  // Waits for a state that satisfies `pred` among those pushed so far and later, the
  // first `skipped` left out; false when none came within a time no healthy run comes near.
  bool WaitFor(const std::function<bool(const State&)>& pred, size_t skipped = 0) {
    std::unique_lock lock(mu_);
    size_t seen = skipped;
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (; seen < states_.size(); ++seen) {
        if (pred(states_[seen])) return true;
      }
      return false;
    });
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<State> states_;
};

}  // namespace brendolax::viewmodels::testing
