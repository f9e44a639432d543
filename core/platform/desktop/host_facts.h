// What the desktop host reads from the machine once, when it is made: the user's
// locale, the zone's offset and the number of workers.
#pragma once

#include <string>

namespace brendolax::platform {

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, taken whole
// (encoding suffix included); "en_US" when none is.
std::string LocaleFromEnvironment();

// The local zone's current offset from UTC in minutes, truncated toward zero; the zone
// is read again from TZ.
int CurrentUtcOffsetMinutes();

// How many media to work on at once on a machine with this many logical processors:
// all of them, and never fewer than 2.
int WorkerCountFor(unsigned processors);

}  // namespace brendolax::platform
