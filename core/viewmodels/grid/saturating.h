// Sums of positions that stay at the limits of int64 instead of wrapping: visual ranges
// come from shells, and a margin added to a huge index must not turn it negative.
#pragma once

#include <cstdint>
#include <limits>

namespace brendolax::viewmodels {

inline int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

inline int64_t SaturatingSub(int64_t a, int64_t b) {
  int64_t diff;
  if (!__builtin_sub_overflow(a, b, &diff)) return diff;
  return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace brendolax::viewmodels
