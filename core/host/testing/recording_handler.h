// A shell's callback object for tests: keeps every state it is handed, as bytes and
// decoded, with the thread that handed it. States may arrive on any thread.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/host/callback_handler.h"
#include "core/viewmodels/testing/state_recorder.h"

namespace brendolax::host::testing {

template <class State>
class RecordingHandler : public CallbackHandler {
 public:
  void Handle(const std::string& bytes) override {
    State state;
    if (!state.ParseFromString(bytes)) state.Clear();
    {
      std::lock_guard lock(mu_);
      bytes_.push_back(bytes);
      threads_.push_back(std::this_thread::get_id());
    }
    record_(state);
  }

  size_t Count() const { return states_.Count(); }
  State Last() const { return states_.Last(); }
  bool WaitFor(const std::function<bool(const State&)>& pred) { return states_.WaitFor(pred); }
  std::vector<std::string> Bytes() const {
    std::lock_guard lock(mu_);
    return bytes_;
  }
  std::vector<std::thread::id> Threads() const {
    std::lock_guard lock(mu_);
    return threads_;
  }

 private:
  viewmodels::testing::StateRecorder<State> states_;
  const std::function<void(const State&)> record_ = states_.Handler();
  mutable std::mutex mu_;
  std::vector<std::string> bytes_;
  std::vector<std::thread::id> threads_;
};

}  // namespace brendolax::host::testing
