// Who hears how each call of the service client ended: answered (with any status) or cut
// by its own time-out. The runs listen, to give up on a service that takes connections
// and never answers instead of waiting out one time-out per request.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace brendolax::api {

enum class CallOutcome { kAnswered, kTimedOut };

class CallOutcomes {
 public:
  using Listener = std::function<void(CallOutcome)>;

  // Listening lasts as long as the handle; a call being told when it goes may still reach
  // the listener, which must own what it touches.
  class Registration {
   public:
    Registration(Registration&&) noexcept = default;
    Registration& operator=(Registration&&) = delete;
    ~Registration();

   private:
    friend class CallOutcomes;
    struct State;
    Registration(std::shared_ptr<State> state, int id) : state_(std::move(state)), id_(id) {}
    std::shared_ptr<State> state_;
    int id_ = 0;
  };

  CallOutcomes();

  // `listener` hears every call that ends from now on, on the thread that made it.
  [[nodiscard]] Registration Listen(Listener listener) const;
  // Tells every listener; calls that end otherwise (refused, cancelled) are not told.
  void Tell(CallOutcome outcome) const;

 private:
  std::shared_ptr<Registration::State> state_;
};

}  // namespace brendolax::api
