/*
 * Checks the window arithmetic, the widening of gaps to blocks, eviction and the index by medium
 * id on small caches built by hand. Cached gives position i the medium 1000 + i, so an id in a
 * test tells its position. Nothing here needs a grid or a store.
 */
#include "core/viewmodels/grid/grid_entry_cache.h"

#include <gtest/gtest.h>

#include <limits>

namespace brendolax::viewmodels {
namespace {

CachedGridEntry Tile(int64_t id) {
  auto tile = std::make_shared<InViewItem>();
  tile->set_id(id);
  return {.media = tile, .header_ts = std::nullopt};
}

GridEntryCache Cached(int64_t from, int64_t to_exclusive) {
  GridEntryCache cache;
  for (int64_t i = from; i < to_exclusive; ++i) cache.Put(i, Tile(1000 + i));
  return cache;
}

TEST(GridEntryCacheTest, TheWindowHasMarginsAndStaysInTheGrid) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t start, end, total;
    LoadWindow window;
  };
  // Besides plain clamping, the cases cover a reversed range and bounds near the limits of
  // int64_t, where unsaturated sums with the margins would overflow. For 10..5 the start falls to
  // 0 and the end is 5 + 21 = 26.
  for (const Case& c : std::vector<Case>{
           {0, 19, 1000, {0, 40}},
           {980, 999, 1000, {960, 1000}},
           {500, 520, 1000, {480, 541}},
           {1500, 1600, 1000, {1000, 1000}},
           {10, 5, 1000, {0, 26}},
           {0, 19, 0, {0, 0}},
           {kMax - 5, kMax, 1000, {1000, 1000}},
           {-kMax, -kMax + 5, 1000, {0, 0}},
       }) {
    EXPECT_EQ(LoadWindowFor(c.start, c.end, c.total), c.window) << c.start << ".." << c.end;
  }
}

TEST(GridEntryCacheTest, MissingRunsWidenToMergedBlocks) {
  struct Case {
    const char* name;
    GridEntryCache cache;
    int64_t total, start, end;
    std::vector<MissingCacheRange> blocks;
  };
  std::vector<Case> cases;
  cases.push_back({"empty start", {}, 1000, 0, 40, {{0, 50}}});
  cases.push_back({"empty end", {}, 1000, 960, 1000, {{950, 1000}}});
  cases.push_back({"touching runs", Cached(140, 160), 1000, 100, 200, {{100, 200}}});
  // Only 120..129 are uncached, but the run widens to the whole block 100..149 and so reads cached
  // positions again.
  cases.push_back({"rereads cached", Cached(130, 150), 1000, 120, 140, {{100, 150}}});
  cases.push_back({"all cached", Cached(0, 100), 1000, 10, 90, {}});
  // The runs [20, 50) and [150, 180) widen to blocks that do not touch, so they stay two.
  cases.push_back({"apart", Cached(50, 150), 1000, 20, 180, {{0, 50}, {150, 200}}});
  cases.push_back({"beyond total", {}, 30, 10, 90, {{0, 30}}});
  cases.push_back({"empty grid", {}, 0, 0, 40, {}});
  for (const Case& c : cases) {
    EXPECT_EQ(c.cache.MissingRanges(c.total, c.start, c.end), c.blocks) << c.name;
  }
}

TEST(GridEntryCacheTest, EvictionKeepsTheNearAndTheSelected) {
  GridEntryCache cache = Cached(0, 1000);
  // Kept are 300..720, which is 421 positions, and the two selected media at 50 and 900. The set
  // holds medium ids, not positions.
  cache.Evict(500, 520, {1000 + 50, 1000 + 900});
  EXPECT_EQ(cache.entries().size(), 421u + 2u);
  EXPECT_NE(cache.Find(300), nullptr);
  EXPECT_EQ(cache.Find(299), nullptr);
  EXPECT_NE(cache.Find(720), nullptr);
  EXPECT_EQ(cache.Find(721), nullptr);
  EXPECT_NE(cache.Find(50), nullptr);
  EXPECT_NE(cache.TileOf(1900), nullptr);
  EXPECT_EQ(cache.TileOf(1299), nullptr);
}

TEST(GridEntryCacheTest, TheMediaIndexFollowsReplacedPositions) {
  GridEntryCache cache;
  cache.Put(1, Tile(7));
  // The medium moved from 1 to 2: replacing 1 must not drop the newer tile at 2.
  const CachedGridEntry moved = Tile(7);
  cache.Put(2, moved);
  // The header takes the place of the older tile at 1; the id stays mapped because it points to
  // the other object.
  cache.Put(1, CachedGridEntry{.media = nullptr, .header_ts = base::Time()});
  EXPECT_EQ(cache.TileOf(7), moved.media);
  // Removes the tile that the id points to, so the id goes too, and only the header at 1 is left.
  cache.Put(2, std::nullopt);
  EXPECT_EQ(cache.TileOf(7), nullptr);
  EXPECT_EQ(cache.entries().size(), 1u);
}

}  // namespace
}  // namespace brendolax::viewmodels
