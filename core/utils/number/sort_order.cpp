#include "core/utils/number/sort_order.h"

#include <algorithm>
#include <limits>

namespace brendolax::utils {

namespace {

constexpr int64_t kEpoch1900 = -2'208'988'800;  // 1900-01-01T00:00:00Z in Unix seconds
constexpr int64_t kMaxSeconds = (int64_t{1} << (63 - kSortOrderIdBits)) - 1;
constexpr int64_t kMinSeconds = -(int64_t{1} << (63 - kSortOrderIdBits));

// The whole seconds from 1900 to `t`, rounded down (a time's nanoseconds count forward
// from its whole second); saturates where int64 ends.
int64_t SecondsSince1900(const base::Time& t) {
  int64_t seconds = 0;
  if (__builtin_sub_overflow(t.Unix(), kEpoch1900, &seconds)) {
    return std::numeric_limits<int64_t>::max();
  }
  return seconds;
}

}  // namespace

int64_t CalculateOrder(const base::Time& t, int64_t id) {
  const int64_t seconds = std::clamp(SecondsSince1900(t), kMinSeconds, kMaxSeconds);
  return static_cast<int64_t>(static_cast<uint64_t>(seconds) << kSortOrderIdBits) | id;
}

bool IsWithinSortOrderRange(const base::Time& t) {
  const int64_t seconds = SecondsSince1900(t);
  return seconds >= kMinSeconds && seconds <= kMaxSeconds;
}

base::Time SortOrderTime(int64_t key) {
  return base::Time::FromUnix((key >> kSortOrderIdBits) + kEpoch1900, 0, 0);
}

bool IsPrimaryKeyZero(int64_t key) { return (key & ((int64_t{1} << kSortOrderIdBits) - 1)) == 0; }

}  // namespace brendolax::utils
