// When a share link expires. Expiries are calendar arithmetic in the local time zone: 30
// days from now is the same wall-clock time 30 days on, so a stretch across a change of
// summer time is an hour shorter or longer than 30 × 24 hours.
#pragma once

#include <cstdint>

#include "core/base/time.h"

namespace brendolax::screens {

// `days` calendar days after `now`, at the same local wall-clock time, cut down to the
// whole minute.
base::Time ShareExpiryAfterDays(const base::Time& now, int days);

// The instant `millis` milliseconds after 1970-01-01 UTC, in the local offset; any
// count, the shell's too, is taken without overflow.
base::Time TimeFromUnixMillis(int64_t millis);

// Whole minutes from `now` until `until`, cut toward zero.
int64_t ShareValidMinutes(const base::Time& now, const base::Time& until);

}  // namespace brendolax::screens
