// The media sort key: whole seconds since 1900-01-01 UTC in the high bits, the row id in
// the low 30, so that ordering by the key orders by time and then by id.
#pragma once

#include <cstdint>

#include "core/base/time.h"

namespace brendolax::utils {

inline constexpr int kSortOrderIdBits = 30;

// The key of a medium taken at `t` with row id `id`. The id is not masked: one of 2^30
// or more runs into the seconds. Seconds beyond what the 33 bits above the id hold
// (capture times after the year 2172) are clamped to the largest that fits, so that a
// bogus far-future date cannot wrap the key into the negative.
int64_t CalculateOrder(const base::Time& t, int64_t id);

// True when the key carries no row id.
bool IsPrimaryKeyZero(int64_t key);

}  // namespace brendolax::utils
