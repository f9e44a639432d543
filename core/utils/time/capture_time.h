// The capture time of a medium when its metadata gives none, or gives one without a
// time zone.
//
// Offsets are minutes east of UTC. A clock reading without a zone of its own is placed
// in the fixed zone of the offset (called "Local" by the system), with the same year,
// month, day, hour, minute and second.
#pragma once

#include <string_view>

#include "core/base/clock.h"
#include "core/base/time.h"

namespace brendolax::utils {

// Not the zero time, and in the year 1900 or later.
bool IsValidTimestamp(const base::Time& t);

// The clock's current instant shown in the zone of the offset.
base::Time GetCurrentTime(base::Clock& clock, int offset_minutes);

// The same calendar date and clock reading as `t` shows in its own zone, placed in the
// zone of the offset (so the instant moves by the difference of the zones).
base::Time SetTimeZoneForGivenTime(const base::Time& t, int offset_minutes);

// `t` unchanged when its zone has an offset; a time that reads as UTC is taken to be a
// local reading without a zone and placed in the offset's zone.
base::Time FixTimeZoneForGivenTime(const base::Time& t, int offset_minutes);

// The capture time from, in order: a valid metadata time `t` (given the offset's zone
// when it has none); a time in the file name (in the offset's zone); a valid RFC 3339
// `date_text`, in the zone written in it; otherwise the current instant in the
// offset's zone. Never fails.
base::Time EnforceTimestamp(const base::Time& t, std::string_view date_text,
                            std::string_view file_name, int offset_minutes,
                            base::Clock& clock = base::SystemClock());

}  // namespace brendolax::utils
