// The fake of the service in its stateful mode: a FakeService whose endpoints answer
// from a FakeState, one module of endpoints per group (media, labels, ...), each in a
// file of its own that installs its routes through Route().
//
//   testing::StatefulFake fake;
//   fake.With([](FakeState& s) { s.labels.Put(OtherDevice().Label(...), s.now); });
//   ApiClient client(fake.service().BaseUrl(), "agent", logger);
//   ... sync ...
//   EXPECT_THAT(fake.service().RequestLines(), ElementsAre("GET /api/v1/sync/..."));
//
// Routes not taken over by a module keep the FakeService's scripted and standing
// replies; one-shot replies queued with EnqueueReply still come first.
//
// A new group of endpoints is a module of its own: fake_<group>_endpoints.{h,cpp} with
// Install<Group>Endpoints(StatefulFake&), which routes each endpoint to a handler over
// the state, called from the constructor; the records and knobs it needs go into
// FakeState.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/api/endpoints.h"
#include "core/api/testing/fake_service.h"
#include "core/api/testing/fake_state.h"

namespace brendolax::api::testing {

class StatefulFake {
 public:
  using Handler = std::function<FakeReply(FakeState&, const RecordedRequest&)>;

  // Listens at once with every module installed, at `port` (0: a free one).
  explicit StatefulFake(int port = 0);
  // Lets every held request go on first: the server's end waits for them.
  ~StatefulFake();
  StatefulFake(const StatefulFake&) = delete;
  StatefulFake& operator=(const StatefulFake&) = delete;

  FakeService& service() { return service_; }
  std::string BaseUrl() const { return service_.BaseUrl(); }

  // Runs `f` on the state under the fake's lock, so that it never meets a handler midway.
  template <class F>
  auto With(F&& f) -> std::invoke_result_t<F&, FakeState&> {
    std::lock_guard lock(mu_);
    return f(state_);
  }

  // Runs `start` on the state now and again after every Reset: what a module's fresh
  // state holds beyond FakeState's defaults.
  void AtStart(std::function<void(FakeState&)> start);
  // Forgets every record, knob and request, as a fake just made would start; the
  // address stays. No request may be held.
  void Reset();

  // Answers the route from the state, under the fake's lock, with the fault knobs of
  // the state applied: a fault that refuses the request (a status, a dropped
  // connection) answers without running `handler` unless the fault says it was applied.
  void Route(std::string_view method, std::string_view path, Handler handler);
  void Route(const Endpoint& endpoint, Handler handler) {
    Route(endpoint.method, endpoint.path, std::move(handler));
  }

  // Requests held on the wire by a fault with `hold`. WaitUntilHeld returns true once
  // one is held, false once `stop` holds instead; `stop` is checked again at every
  // WakeHoldWaiters(), which whoever changes what it reads calls. ReleaseHold lets the
  // held requests go on and returns once they have taken effect (their answers may
  // still be on the way).
  bool WaitUntilHeld(const std::function<bool()>& stop);
  void WakeHoldWaiters();
  void ReleaseHold();
  // The method and path of the request held last ("GET /api/v1/sync/media").
  std::string HeldRequest();

 private:
  FakeReply Answer(std::string_view method, std::string_view path, const Handler& handler,
                   const RecordedRequest& request);
  // Holds the calling request until ReleaseHold (or the fake's end); LeaveHold once it
  // has taken effect.
  void Hold(std::string line);
  void LeaveHold();

  std::mutex mu_;
  FakeState state_;
  std::vector<std::function<void(FakeState&)>> starts_;
  std::mutex hold_mu_;
  std::condition_variable hold_cv_;
  int held_ = 0;
  std::string held_line_;
  bool released_ = false;
  bool closing_ = false;
  // Declared last, so that it goes first: its end waits for every request still being
  // answered, and those read the state.
  FakeService service_;
};

}  // namespace brendolax::api::testing
