/*
 * Answers offset queries from a slot chosen by UTC day, refilled through the lookup when it holds
 * another day; each thread has its own cache, so slots are not shared.
 */
#include "core/db/sql/zone_offset_cache.h"

#include "core/base/time.h"

namespace brendolax::db {

namespace {

// Rounds down, so second -1 falls in day -1 and not in day 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int ZoneOffsetCache::OffsetAt(int64_t unix_seconds) {
  const int64_t day = FloorDiv(unix_seconds, kDay);
  // A negative day wraps in the cast, but 1024 divides the range of size_t: day -1 lands in slot
  // 1023.
  Slot& slot = slots_[static_cast<size_t>(day) % slots_.size()];
  if (slot.day != day) slot = Fill(day);
  return slot.change != kNone && unix_seconds >= slot.change ? slot.after : slot.before;
}

ZoneOffsetCache::Slot ZoneOffsetCache::Fill(int64_t day) const {
  Slot slot;
  slot.day = day;
  const int64_t first = day * kDay;
  const int64_t last = first + kDay - 1;
  slot.before = lookup_(first);
  slot.after = lookup_(last);
  if (slot.before == slot.after) return slot;
  // The first second with the later offset lies in (low, high].
  int64_t low = first, high = last;
  // low keeps the earlier offset and high does not, so they close in on the change.
  while (high - low > 1) {
    const int64_t mid = low + (high - low) / 2;
    (lookup_(mid) == slot.before ? low : high) = mid;
  }
  slot.change = high;
  return slot;
}

int CachedLocalOffsetAt(int64_t unix_seconds) {
  thread_local ZoneOffsetCache cache(&base::LocalOffsetAt);
  return cache.OffsetAt(unix_seconds);
}

}  // namespace brendolax::db
