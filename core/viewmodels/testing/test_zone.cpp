/*
 * Fixes the local time zone of the process through TZ, replacing any value already set.
 */
#include "core/viewmodels/testing/test_zone.h"

#include <stdlib.h>
#include <time.h>

namespace brendolax::viewmodels::testing {

bool PinTestZone() {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  return true;
}

}  // namespace brendolax::viewmodels::testing
