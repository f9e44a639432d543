// The machine's UTC offset by instant, remembered per UTC day so that bucketing a whole
// library asks the C library (whose localtime_r takes a process-wide lock) about once per
// day of capture times instead of once per medium.
//
// A day whose two ends have the same offset is taken to have it throughout; a day whose
// ends differ has its one change found by bisection and kept to the second. The zone is
// read as it is when a day is first asked for: it must not change while the program runs.
#pragma once

#include <array>
#include <cstdint>

namespace brendolax::db {

class ZoneOffsetCache {
 public:
  // The zone's offset in seconds east of UTC at a Unix second.
  using Lookup = int (*)(int64_t unix_seconds);

  explicit ZoneOffsetCache(Lookup lookup) : lookup_(lookup) {}

  int OffsetAt(int64_t unix_seconds);

 private:
  static constexpr int64_t kDay = 86400;
  static constexpr int64_t kNone = INT64_MIN;

  struct Slot {
    int64_t day = kNone;     // UTC day number; kNone: empty
    int64_t change = kNone;  // first second of the later offset; kNone: none that day
    int before = 0;
    int after = 0;
  };

  Slot Fill(int64_t day) const;

  Lookup lookup_;
  // Direct-mapped: a library sorted by time walks through its days in order, so the
  // slots of nearby days stay put while far ones replace each other.
  std::array<Slot, 1024> slots_{};
};

// The offset of the machine's zone, cached per calling thread.
int CachedLocalOffsetAt(int64_t unix_seconds);

}  // namespace brendolax::db
