// Records every state a view model pushes as a shell receives it: each state is encoded
// and decoded again as its schema message, as the host does, and a state that does not
// survive the way counts as a failure.
#pragma once

#include <gmock/gmock.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/protobuf/wire.h"
#include "core/viewmodels/testing/state_recorder.h"

namespace brendolax::screens::testing {

template <class State>
class WireRecorder {
 public:
  std::function<void(const State&)> Handler() {
    return [this](const State& state) {
      base::Result<std::string> bytes = protobuf::Encode(state);
      if (!bytes) return Fail(bytes.error().Message());
      base::Result<State> received = protobuf::Decode<State>(*bytes);
      if (!received) return Fail(received.error().Message());
      if (!google::protobuf::util::MessageDifferencer::Equals(state, *received)) {
        return Fail("changed on the way: " + state.ShortDebugString());
      }
      states_.Handler()(*received);
    };
  }

  size_t Count() const { return states_.Count(); }
  std::vector<State> All() const { return states_.All(); }
  State Last() const { return states_.Last(); }
  bool WaitFor(const std::function<bool(const State&)>& pred) { return states_.WaitFor(pred); }
  // Why states did not reach the shell; empty when every one did.
  std::vector<std::string> Failures() const {
    std::lock_guard lock(mu_);
    return failures_;
  }

 private:
  void Fail(std::string why) {
    std::lock_guard lock(mu_);
    failures_.push_back(std::move(why));
  }

  viewmodels::testing::StateRecorder<State> states_;
  mutable std::mutex mu_;
  std::vector<std::string> failures_;
};

// A fixture whose test fails when a state it recorded did not reach the shell intact.
template <class State>
class RecordedStatesTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_THAT(states.Failures(), ::testing::IsEmpty()); }

  WireRecorder<State> states;
};

}  // namespace brendolax::screens::testing
