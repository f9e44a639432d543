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

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/api/endpoints.h"
#include "core/api/testing/fake_service.h"
#include "core/api/testing/fake_state.h"

namespace brendolax::api::testing {

class StatefulFake {
 public:
  using Handler = std::function<FakeReply(FakeState&, const RecordedRequest&)>;

  // Listens at once with every module installed, at `port` (0: a free one).
  explicit StatefulFake(int port = 0);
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

  // Answers the route from the state, under the fake's lock, with the fault knobs of
  // the state applied: a fault that refuses the request (a status, a dropped
  // connection) answers without running `handler` unless the fault says it was applied.
  void Route(std::string_view method, std::string_view path, Handler handler);
  void Route(const Endpoint& endpoint, Handler handler) {
    Route(endpoint.method, endpoint.path, std::move(handler));
  }

 private:
  std::mutex mu_;
  FakeState state_;
  // Declared last, so that it goes first: its end waits for every request still being
  // answered, and those read the state.
  FakeService service_;
};

}  // namespace brendolax::api::testing
