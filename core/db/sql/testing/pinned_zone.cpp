/*
 * Pins the process to UTC+9 through TZ, whose offsets count westward.
 */
#include "core/db/sql/testing/pinned_zone.h"

#include <stdlib.h>
#include <time.h>

namespace brendolax::db::testing {

bool PinZone() {
  setenv("TZ", "XST-9", 1);
  tzset();
  return true;
}

}  // namespace brendolax::db::testing
