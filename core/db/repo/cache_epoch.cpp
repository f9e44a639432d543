/*
 * Divides the nanoseconds since a fixed instant by 1000, dropping the remainder.
 */
#include "core/db/repo/cache_epoch.h"

namespace brendolax::db {

int64_t SinceCacheEpoch(base::Clock& clock) {
  static const base::Time kEpoch = base::Time::FromCivil(2024, 10, 10, 10, 10, 0, 0, 0);
  return clock.Now().Sub(kEpoch).count() / 1000;
}

}  // namespace brendolax::db
