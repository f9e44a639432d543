/*
 * Picks a capture time by trying its sources in turn, with the clock as the last resort, and
 * settles its zone. Two operations must not be confused: In() keeps the instant and changes the
 * reading, which suits the clock, while FromCivil() keeps the reading and changes the instant,
 * which suits a reading without a zone.
 */
#include "core/utils/time/capture_time.h"

#include "core/utils/time/name_time.h"

namespace brendolax::utils {

namespace {

int OffsetSeconds(int offset_minutes) { return offset_minutes * 60; }

}  // namespace

bool IsValidTimestamp(const base::Time& t) { return !t.IsZero() && t.Civil().year >= 1900; }

base::Time GetCurrentTime(base::Clock& clock, int offset_minutes) {
  return clock.Now().In(OffsetSeconds(offset_minutes));
}

// For example, 12:00 at +01:00 with an offset of -300 becomes 12:00 at -05:00, an instant six
// hours later.
base::Time SetTimeZoneForGivenTime(const base::Time& t, int offset_minutes) {
  const base::CivilTime c = t.Civil();
  return base::Time::FromCivil(c.year, c.month, c.day, c.hour, c.minute, c.second, c.nanosecond,
                               OffsetSeconds(offset_minutes));
}

base::Time FixTimeZoneForGivenTime(const base::Time& t, int offset_minutes) {
  // A time truly meant as UTC looks the same as one without a zone, so it is moved as well.
  if (t.OffsetSeconds() != 0) return t;
  return SetTimeZoneForGivenTime(t, offset_minutes);
}

base::Time EnforceTimestamp(const base::Time& t, std::string_view date_text,
                            std::string_view file_name, int offset_minutes, base::Clock& clock) {
  if (IsValidTimestamp(t)) return FixTimeZoneForGivenTime(t, offset_minutes);
  if (const auto from_name = ExtractTimeFromName(file_name)) {
    return FixTimeZoneForGivenTime(*from_name, offset_minutes);
  }
  if (!date_text.empty()) {
    if (const auto parsed = base::Time::ParseRFC3339(date_text);
        parsed && IsValidTimestamp(*parsed)) {
      // Returned without the zone fix: a "Z" in the text states UTC, and the fix would take it for
      // a missing zone.
      return *parsed;
    }
  }
  // Without any hint the time is now; always the current instant, whatever the
  // machine's own zone, shown in the offset's zone.
  return GetCurrentTime(clock, offset_minutes);
}

}  // namespace brendolax::utils
