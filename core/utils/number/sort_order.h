// The media sort key: whole seconds since 1900-01-01 UTC in the high bits, the row id in
// the low 30, so that ordering by the key orders by time and then by id.
#pragma once

#include <cstdint>

#include "core/base/time.h"

namespace brendolax::utils {

inline constexpr int kSortOrderIdBits = 30;

// The key of a medium taken at `t` with row id `id`. The seconds are rounded down, so a
// key never lies in the next second's range. The id is not masked: one of 2^30 or more
// runs into the seconds. The 33 bits above the id hold the seconds from 1627-10-18
// 11:03:28 to 2172-03-15 12:56:31 UTC; a time outside takes the nearer bound, so that every
// time gets a key in order and none wraps (a camera's zero date of 1601 sorts first, not
// last).
int64_t CalculateOrder(const base::Time& t, int64_t id);

// True when the key holds the whole seconds of `t`, so that keys of different seconds
// within that range differ.
bool IsWithinSortOrderRange(const base::Time& t);

// The whole second a key holds, in UTC.
base::Time SortOrderTime(int64_t key);

// True when the key carries no row id.
bool IsPrimaryKeyZero(int64_t key);

}  // namespace brendolax::utils
