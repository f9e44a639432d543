/*
 * Holds the loaded part of the grid in two maps that change together: entries ordered by visual
 * index, and tiles by medium id that point to the same shared objects. Put, Replace and Evict are
 * the ways in which the content changes, and the first and last go through Unmap so that no id
 * outlives its tile. LoadWindowFor and MissingRanges only compute: the first turns a visible range
 * into the positions to hold, the second turns the gaps of a range into blocks to read.
 */
#include "core/viewmodels/grid/grid_entry_cache.h"

#include <algorithm>

#include "core/viewmodels/grid/saturating.h"

namespace brendolax::viewmodels {

namespace {

// Division truncates toward zero, so this floors only for non-negative positions; MissingRanges
// clamps its bounds to 0 before it rounds.
int64_t FloorToBlock(int64_t i) { return i / kLoadBlock * kLoadBlock; }
int64_t CeilToBlock(int64_t i) {
  return SaturatingAdd(i, kLoadBlock - 1) / kLoadBlock * kLoadBlock;
}

}  // namespace

LoadWindow LoadWindowFor(int64_t start, int64_t end, int64_t total) {
  if (total <= 0) return {};
  // Both bounds are clamped to [0, total], so a range wholly past the end gives an empty window at
  // the total: 1500..1600 of 1000 gives {1000, 1000}. For 500..520 the result is {480, 541}.
  const int64_t lo = std::min(std::max<int64_t>(SaturatingSub(start, kLoadMarginBefore), 0), total);
  const int64_t hi = std::min(std::max<int64_t>(SaturatingAdd(end, kLoadMarginAfter), 0), total);
  return {lo, std::max(hi, lo)};
}

const CachedGridEntry* GridEntryCache::Find(int64_t index) const {
  auto it = entries_.find(index);
  return it == entries_.end() ? nullptr : &it->second;
}

std::shared_ptr<InViewItem> GridEntryCache::TileOf(int64_t media_id) const {
  auto it = tiles_.find(media_id);
  return it == tiles_.end() ? nullptr : it->second;
}

void GridEntryCache::Put(int64_t index, std::optional<CachedGridEntry> entry) {
  auto it = entries_.find(index);
  if (it != entries_.end()) {
    if (!entry) {
      Drop(it);
      return;
    }
    // The old tile is unmapped while the entry still holds it, since the assignment below replaces
    // the pointer that Unmap compares.
    Unmap(it->second);
    it->second = std::move(*entry);
  } else {
    if (!entry) return;
    it = entries_.emplace(index, std::move(*entry)).first;
  }
  // The last Put of a medium wins the id, even when another position still holds an older tile of
  // it.
  if (it->second.media) tiles_[it->second.media->id()] = it->second.media;
}

void GridEntryCache::Replace(Entries entries) {
  entries_ = std::move(entries);
  tiles_.clear();
  for (const auto& [index, entry] : entries_) {
    if (entry.media) tiles_[entry.media->id()] = entry.media;
  }
}

void GridEntryCache::Unmap(const CachedGridEntry& entry) {
  if (!entry.media) return;
  // Another position may hold a newer tile of the same medium.
  auto mapped = tiles_.find(entry.media->id());
  // Compares the tile objects, not their ids, which are equal here by construction.
  if (mapped != tiles_.end() && mapped->second == entry.media) tiles_.erase(mapped);
}

void GridEntryCache::Drop(Entries::iterator it) {
  Unmap(it->second);
  entries_.erase(it);
}

void GridEntryCache::Evict(int64_t start, int64_t end,
                           const std::unordered_set<int64_t>& selected) {
  const int64_t keep_from = SaturatingSub(start, kEvictionMargin);
  const int64_t keep_to = SaturatingAdd(end, kEvictionMargin);
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->first >= keep_from && it->first <= keep_to) {
      // Jump over the kept positions.
      it = entries_.upper_bound(keep_to);
      continue;
    }
    // Taken before Drop, because erasing invalidates the iterator.
    auto next = std::next(it);
    const auto& tile = it->second.media;
    // Headers have no tile, so outside the kept range they are dropped whatever is selected.
    if (!tile || !selected.contains(tile->id())) Drop(it);
    it = next;
  }
}

std::vector<MissingCacheRange> GridEntryCache::MissingRanges(int64_t total, int64_t start,
                                                             int64_t end_exclusive) const {
  std::vector<MissingCacheRange> blocks;
  if (total <= 0 || start >= end_exclusive) return blocks;
  start = std::clamp<int64_t>(start, 0, total);
  end_exclusive = std::clamp<int64_t>(end_exclusive, 0, total);
  // Runs arrive in ascending order, so only the last block can touch a new one. With 140..159
  // cached, [100, 200) has the runs [100, 140) and [160, 200), which widen to [100, 150) and [150,
  // 200) and merge into [100, 200).
  const auto add_run = [&](int64_t run_start, int64_t run_end) {
    const int64_t block_start = FloorToBlock(run_start);
    const int64_t block_end = std::min(CeilToBlock(run_end), total);
    if (!blocks.empty() && blocks.back().end_exclusive >= block_start) {
      blocks.back().end_exclusive = std::max(blocks.back().end_exclusive, block_end);
    } else {
      blocks.push_back({block_start, block_end});
    }
  };
  auto cached = entries_.lower_bound(start);
  for (int64_t i = start; i < end_exclusive;) {
    if (cached != entries_.end() && cached->first == i) {
      ++i;
      ++cached;
      continue;
    }
    // A run ends at the next cached position, where `cached` and `i` meet again, or at the end of
    // the request.
    const int64_t run_end =
        cached != entries_.end() && cached->first < end_exclusive ? cached->first : end_exclusive;
    add_run(i, run_end);
    i = run_end;
  }
  return blocks;
}

}  // namespace brendolax::viewmodels
