#include "core/utils/sort_order.h"

#include <algorithm>
#include <limits>

namespace brendolax::utils {

namespace {

constexpr int64_t kEpoch1900 = -2'208'988'800;  // 1900-01-01T00:00:00Z in Unix seconds
constexpr int64_t kNanosPerSecond = 1'000'000'000;
constexpr int64_t kMaxSeconds = (int64_t{1} << (63 - kSortOrderIdBits)) - 1;

// t - 1900 as a nanosecond count that saturates at the limits of int64 (about 292
// years either side), split into whole seconds and the nanoseconds left over.
void NanosSince1900(const base::Time& t, int64_t& seconds, int64_t& nanos) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const int64_t secs = t.Unix() - kEpoch1900;
  int64_t total;
  if (__builtin_mul_overflow(secs, kNanosPerSecond, &total) ||
      __builtin_add_overflow(total, int64_t{t.Nanosecond()}, &total)) {
    total = secs < 0 ? kMin : kMax;
  }
  seconds = total / kNanosPerSecond;
  nanos = total % kNanosPerSecond;
}

}  // namespace

int64_t CalculateOrder(const base::Time& t, int64_t id) {
  int64_t whole, nanos;
  NanosSince1900(t, whole, nanos);
  // Through a double on purpose: stored keys were made this way, and a remainder just
  // under a second rounds up to the next second there.
  const double seconds = static_cast<double>(whole) + static_cast<double>(nanos) / 1e9;
  const int64_t key_seconds = std::min(static_cast<int64_t>(seconds), kMaxSeconds);
  return static_cast<int64_t>(static_cast<uint64_t>(key_seconds) << kSortOrderIdBits) | id;
}

bool IsPrimaryKeyZero(int64_t key) { return (key & ((int64_t{1} << kSortOrderIdBits) - 1)) == 0; }

}  // namespace brendolax::utils
