// The local time zone of the db tests: UTC+9 without daylight saving, pinned before any
// thread starts, so that grid sections (local dates) are the same on every machine.
// Every test binary of the package that depends on the zone calls PinZone() from a
// static initializer; the zone is the same for all of them, so their order is moot.
#pragma once

namespace brendolax::db::testing {

inline constexpr int kPinnedZoneOffset = 9 * 3600;

// Sets TZ and reloads it; returns true, for use in a static initializer.
bool PinZone();

}  // namespace brendolax::db::testing
