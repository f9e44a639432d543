// The access times of cache hits not yet written to the access table, so that a run of
// hits costs one transaction rather than one each. An entry keeps only its newest time.
// What a crash loses is these times, never an entry or its size.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "core/db/queries/cache_access_queries.h"

namespace brendolax::cache {

// Most hits kept before they are due to be written.
inline constexpr size_t kMaxPendingTouches = 256;
// Longest a hit waits to be written, in the access table's microseconds.
inline constexpr int64_t kMaxTouchDelay = 10'000'000;

class PendingTouches {
 public:
  // Records a hit on the row at `accessed_at`; true when the pending times are due to be
  // written: kMaxPendingTouches of them, or the oldest kMaxTouchDelay old.
  bool Add(int64_t type, int64_t reference, int64_t accessed_at);
  // Drops the pending time of a row that a store has just written with a newer one.
  void Forget(int64_t type, int64_t reference);
  void Clear();
  // Every pending time, in the order of the rows' keys; none are left pending.
  std::vector<db::CacheTouchParams> Take();
  // Puts back times that could not be written, where no newer hit came since; they are
  // due again at the next hit.
  void Restore(const std::vector<db::CacheTouchParams>& touches);

 private:
  // Counts `accessed_at` in the age of what is pending; the caller holds mu_.
  void NoteOldest(int64_t accessed_at);

  std::mutex mu_;
  std::map<std::pair<int64_t, int64_t>, int64_t> accessed_at_;  // by type and reference
  int64_t oldest_ = 0;  // the earliest time added since the map was last empty
  bool put_back_ = false;
};

}  // namespace brendolax::cache
