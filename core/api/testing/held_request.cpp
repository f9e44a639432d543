/*
 * Runs a request on a second thread and waits for whichever comes first, its hold or its return;
 * the join happens either way.
 */
#include "core/api/testing/held_request.h"

#include <atomic>
#include <thread>

namespace brendolax::api::testing {

bool WhileHeld(StatefulFake& fake, const std::function<void()>& request,
               const std::function<void()>& meanwhile) {
  std::atomic<bool> done = false;
  std::thread client([&] {
    request();
    // Set before the wake, so that the woken waiter finds it true.
    done = true;
    fake.WakeHoldWaiters();
  });
  const bool held = fake.WaitUntilHeld([&] { return done.load(); });
  if (held) {
    meanwhile();
    fake.ReleaseHold();
  }
  client.join();
  return held;
}

}  // namespace brendolax::api::testing
