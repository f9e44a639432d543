// One request of a client held on the wire by the stateful fake while the test acts:
//
//   s.faults.Add("PUT", "/api/v1/collection", 1, {.hold = true});
//   ASSERT_TRUE(WhileHeld(fake, [&] { pushed = Push(); }, [&] { DeleteAlbum(); }));
#pragma once

#include <functional>

#include "core/api/testing/stateful_fake.h"

namespace brendolax::api::testing {

// Runs `request` on a thread of its own and, once the fake holds one of its requests (a
// fault with `hold`), runs `meanwhile` and lets the request go on; returns once
// `request` has returned. False when `request` returned without being held.
bool WhileHeld(StatefulFake& fake, const std::function<void()>& request,
               const std::function<void()>& meanwhile);

}  // namespace brendolax::api::testing
