// The local time zone of the view-model tests: Central European time with its
// daylight-saving rules, written as a rule so that no zone database is needed. Pinned
// from a static initializer, before any thread starts.
#pragma once

namespace brendolax::viewmodels::testing {

// Sets TZ and reloads it; returns true, for use in a static initializer.
bool PinTestZone();

}  // namespace brendolax::viewmodels::testing
