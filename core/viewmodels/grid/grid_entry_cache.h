// The loaded window of the timeline grid: entries by visual index (section headers and
// media tiles) with an index of the tiles by medium id, the window to load around what
// the shell shows, and the blocks of it still missing. Not thread-safe: the grid's lock
// guards it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/base/time.h"
#include "viewmodels.pb.h"

namespace brendolax::viewmodels {

// Positions loaded before the visible start and after the visible end.
inline constexpr int64_t kLoadMarginBefore = 20;
inline constexpr int64_t kLoadMarginAfter = 21;  // exclusive end: 20 past the last visible
// Uncached runs are widened to whole blocks of this many positions.
inline constexpr int64_t kLoadBlock = 50;
// Entries farther than this from the visible range are dropped, selected tiles excepted.
inline constexpr int64_t kEvictionMargin = 200;

// One position: a tile, shared with the index by medium id and changed in place by the
// grid, or a header with its section's anchor time.
struct CachedGridEntry {
  std::shared_ptr<InViewItem> media;
  std::optional<base::Time> header_ts;
};

// A block of visual indexes to load: [start, end_exclusive).
struct MissingCacheRange {
  int64_t start = 0;
  int64_t end_exclusive = 0;

  friend bool operator==(const MissingCacheRange&, const MissingCacheRange&) = default;
};

// The positions [lo, hi) to hold for the visible range [start, end] of a grid of `total`.
struct LoadWindow {
  int64_t lo = 0;
  int64_t hi = 0;

  friend bool operator==(const LoadWindow&, const LoadWindow&) = default;
};
LoadWindow LoadWindowFor(int64_t start, int64_t end, int64_t total);

class GridEntryCache {
 public:
  using Entries = std::map<int64_t, CachedGridEntry>;

  const Entries& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  const CachedGridEntry* Find(int64_t index) const;
  // The tile of a medium, or null.
  std::shared_ptr<InViewItem> TileOf(int64_t media_id) const;
  const std::unordered_map<int64_t, std::shared_ptr<InViewItem>>& tiles() const { return tiles_; }

  // Stores `entry` at `index`, or removes the position without one; the index by medium
  // id follows.
  void Put(int64_t index, std::optional<CachedGridEntry> entry);
  // Replaces everything.
  void Replace(Entries entries);
  void Clear() { Replace({}); }

  // Drops the entries before start − 200 and after end + 200, unless their medium is
  // selected.
  void Evict(int64_t start, int64_t end, const std::unordered_set<int64_t>& selected);

  // The uncached runs of [start, end_exclusive) in a grid of `total`, widened to blocks
  // of 50 (the last one stopping at the total), in ascending order; blocks that touch are
  // merged, so one may re-read cached positions.
  std::vector<MissingCacheRange> MissingRanges(int64_t total, int64_t start,
                                               int64_t end_exclusive) const;

 private:
  void Unmap(const CachedGridEntry& entry);
  void Drop(Entries::iterator it);

  Entries entries_;
  std::unordered_map<int64_t, std::shared_ptr<InViewItem>> tiles_;
};

}  // namespace brendolax::viewmodels
