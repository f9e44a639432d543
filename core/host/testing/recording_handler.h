// A shell's callback object for tests: keeps every state it is handed, decoded, with the
// thread that handed it. States may arrive on any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/host/callback_handler.h"

namespace brendolax::host::testing {

template <class State>
class RecordingHandler : public CallbackHandler {
 public:
  void Handle(const std::string& bytes) override {
    State state;
    const bool decoded = state.ParseFromString(bytes);
    std::lock_guard lock(mu_);
    bytes_.push_back(bytes);
    states_.push_back(decoded ? state : State());
    threads_.push_back(std::this_thread::get_id());
    cv_.notify_all();
  }

  size_t Count() const {
    std::lock_guard lock(mu_);
    return states_.size();
  }
  State Last() const {
    std::lock_guard lock(mu_);
    return states_.empty() ? State() : states_.back();
  }
  std::vector<std::string> Bytes() const {
    std::lock_guard lock(mu_);
    return bytes_;
  }
  std::vector<std::thread::id> Threads() const {
    std::lock_guard lock(mu_);
    return threads_;
  }
  // Waits for a state that satisfies `pred`; false when none came within a time no
  // healthy run comes near.
  bool WaitFor(const std::function<bool(const State&)>& pred) {
    std::unique_lock lock(mu_);
    size_t seen = 0;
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
  std::vector<std::string> bytes_;
  std::vector<State> states_;
  std::vector<std::thread::id> threads_;
};

}  // namespace brendolax::host::testing
