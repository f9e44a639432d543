// The clock of the file cache's access times: microseconds since 2024-10-10 10:10:00 UTC,
// the unit of cache_access_stat.accessed_at.
#pragma once

#include <cstdint>

#include "core/base/clock.h"

namespace brendolax::db {

int64_t SinceCacheEpoch(base::Clock& clock = base::SystemClock());

}  // namespace brendolax::db
