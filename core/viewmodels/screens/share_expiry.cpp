/*
 * Moves between instants, local calendar fields and whole minutes with the C library and
 * base::Time.
 */
#include "core/viewmodels/screens/share_expiry.h"

#include <time.h>

#include <chrono>

namespace brendolax::screens {

base::Time ShareExpiryAfterDays(const base::Time& now, int days) {
  const time_t start = static_cast<time_t>(now.Unix());
  struct tm local {};
  localtime_r(&start, &local);
  // mktime carries a day past the month's end: 15 March plus 30 is day 45, which becomes 14 April.
  local.tm_mday += days;
  local.tm_sec = 0;
  // Whether summer time applies on the day reached is for mktime to find out.
  local.tm_isdst = -1;
  const time_t expiry = mktime(&local);
  return base::Time::FromUnix(expiry, 0, base::LocalOffsetAt(expiry));
}

base::Time TimeFromUnixMillis(int64_t millis) {
  int64_t seconds = millis / 1000;
  int64_t rest = millis % 1000;
  // Division cuts toward zero, but the rest must not be negative: -1500 gives -1 and -500, then -2
  // and 500.
  if (rest < 0) {
    --seconds;
    rest += 1000;
  }
  return base::Time::FromUnix(seconds, rest * 1'000'000).Local();
}

int64_t ShareValidMinutes(const base::Time& now, const base::Time& until) {
  return std::chrono::duration_cast<std::chrono::minutes>(until.Sub(now)).count();
}

}  // namespace brendolax::screens
