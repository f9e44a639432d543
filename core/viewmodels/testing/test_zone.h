// The local time zone of the view-model tests: Central European time with its
// daylight-saving rules, written as a rule so that no zone database is needed. Pinned
// from a static initializer, before any thread starts.
#pragma once

#include "core/base/context.h"
#include "core/base/time.h"

namespace brendolax::viewmodels::testing {

// Sets TZ and reloads it; returns true, for use in a static initializer.
bool PinTestZone();

// Every test binary that includes this runs in the test zone.
inline const bool kZonePinned = PinTestZone();

// 2024-05-31 12:00 local (summer time): the newest capture time of the test libraries,
// from which their days count back.
inline const base::Time kNewest = base::Time::FromCivil(2024, 5, 31, 12, 0, 0, 0, 7200);

inline const base::Context kBackground = base::Context::Background();

}  // namespace brendolax::viewmodels::testing
