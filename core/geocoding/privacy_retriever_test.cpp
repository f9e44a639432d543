/*
 * Drives the decoy-running retriever against in-memory tiles and names that record every call,
 * with scripted random draws so that each batch can be foretold. A batch uses one draw for the
 * centre (bound 9, or 2 with extra cells), then up to ten below 1024 for the random cell. The
 * fakes fill their caches as they are fetched from, and they record the real request too, so a
 * full run shows 18 decoys plus one. Tests set the caches and draws before the call, then compare
 * the recorded order.
 */
#include "core/geocoding/privacy_retriever.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "core/base/testing/log_capture.h"
#include "core/geocoding/geohash.h"

namespace brendolax::geocoding {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Tiles of the cells in `cached` are at hand; every fetch is recorded and fills the cache.
struct FakeTiles : CachedGeoHashDataRetriever {
  // Guards the sets and the log, since one test calls from two threads.
  mutable std::mutex mu;
  mutable std::set<std::string, std::less<>> cached;
  mutable std::vector<std::string> fetched;
  bool all_cached_but_fetched_ones = false;
  std::set<std::string, std::less<>> failing;
  // Cached cells whose file turns out damaged on their next fetch, which removes it.
  mutable std::set<std::string, std::less<>> damaged;
  // Called (unlocked) before each fetch.
  std::function<void(std::string_view)> before_fetch = [](std::string_view) {};

  bool GeoHashDataInCache(std::string_view geohash) const override {
    std::lock_guard lock(mu);
    return cached.contains(geohash);
  }
  base::Result<TileRef> GetGeoHashData(const base::Context&, std::string_view geohash,
                                       std::span<const std::string> extra) const override {
    EXPECT_TRUE(extra.empty());
    // Runs before the lock is taken: a callback that blocks here must not stop another thread from
    // asking GeoHashDataInCache.
    before_fetch(geohash);
    std::lock_guard lock(mu);
    // Recorded ahead of the failure checks, so failed fetches count towards the totals too.
    fetched.emplace_back(geohash);
    if (failing.contains(geohash)) return base::Error("tile unavailable");
    // Erasing the mark makes the damage show once; the next fetch of the cell succeeds and caches
    // it again.
    if (damaged.erase(std::string(geohash)) > 0) {
      cached.erase(std::string(geohash));
      return base::Error::Wrap("damaged", ErrCachedFileDamaged());
    }
    cached.emplace(geohash);
    return std::make_shared<const GeoHashData>();
  }
};

struct NameCall {
  std::string geohash;
  std::string language;
  int64_t place_id;
  // Whether a country code was passed; the code itself is not kept.
  bool with_country;
  friend bool operator==(const NameCall&, const NameCall&) = default;
};

// Records every name request and remembers names by cell alone, so a cell asked for in one
// language counts as cached in all of them.
struct FakeNames : NameRetriever {
  mutable std::mutex mu;
  mutable std::set<std::string, std::less<>> cached;
  mutable std::vector<NameCall> calls;
  bool fail = false;

  int64_t CountryIsoCodeToGeoNameId(std::string_view code) const override {
    return code == "AT" ? 2782113 : 0;
  }
  base::Result<std::vector<NameEntry>> GetNames(const base::Context&, std::string_view geohash,
                                                std::string_view language, int64_t place_id,
                                                std::optional<std::string_view> country,
                                                bool) const override {
    std::lock_guard lock(mu);
    calls.push_back({std::string(geohash), std::string(language), place_id, country.has_value()});
    // A failed call is recorded but leaves the cell uncached.
    if (fail) return base::Error("names unavailable");
    cached.emplace(geohash);
    return std::vector<NameEntry>{{"Wien", "de", true}};
  }
  bool NameDataInCache(std::string_view geohash, std::string_view) const override {
    std::lock_guard lock(mu);
    return cached.contains(geohash);
  }
};

// Hands out the given draws in order and records the bounds asked for.
struct ScriptedRandom {
  // Shared with the function that Source returns, so draws scripted after a retriever is built
  // still reach it, and the test sees the bounds it asked for.
  std::shared_ptr<std::deque<uint64_t>> draws = std::make_shared<std::deque<uint64_t>>();
  std::shared_ptr<std::vector<uint64_t>> bounds = std::make_shared<std::vector<uint64_t>>();

  RandomBelow Source() const {
    return [draws = draws, bounds = bounds](uint64_t bound) -> base::Result<uint64_t> {
      // Noted before the empty check, so a draw that fails leaves its bound here as well.
      bounds->push_back(bound);
      if (draws->empty()) return base::Error("no entropy");
      const uint64_t r = draws->front();
      draws->pop_front();
      EXPECT_LT(r, bound);
      return r;
    };
  }
};

// The cell of index r among the 1024 precision-2 cells.
std::string CellOf(uint64_t r) { return {kGeohashAlphabet[r / 32], kGeohashAlphabet[r % 32]}; }

// The 18 cells of a batch in fetch order: the nine around `first`, then the nine around `second`.
// Cells that lie in both blocks stay listed twice, as the retriever does not merge them.
std::vector<std::string> Blocks(std::string_view first, std::string_view second) {
  std::vector<std::string> cells;
  for (auto centre : {first, second}) {
    for (const auto& cell : Neighbourhood(centre)) cells.push_back(cell);
  }
  return cells;
}

class PrivacyRetrieverTest : public ::testing::Test {
 protected:
  // Each call starts with fresh turns but shares the fixture's fakes, so a test that loops has to
  // clear the caches itself.
  PrivacyEnhancingGeoHashRetriever Retriever() {
    return PrivacyEnhancingGeoHashRetriever(tiles_, names_, log_.logger(), "de", random_.Source());
  }

  std::shared_ptr<FakeTiles> tiles_ = std::make_shared<FakeTiles>();
  std::shared_ptr<FakeNames> names_ = std::make_shared<FakeNames>();
  ScriptedRandom random_;
  base::LogCapture log_;
};

// Both tile and names must be cached to skip the batch. No draws are scripted, so an attempted
// batch would also fail the request.
TEST_F(PrivacyRetrieverTest, CachedCellsAreServedWithoutDecoys) {
  tiles_->cached = {"u2"};
  names_->cached = {"u2"};
  auto retriever = Retriever();
  const std::string extra[] = {"u3"};
  ASSERT_TRUE(retriever.GetGeoHashData({}, "u2", extra));
  ASSERT_TRUE(retriever.GetNames({}, "u2", "en", 5, "AT", true));
  EXPECT_THAT(tiles_->fetched, ElementsAre("u2"));
  EXPECT_THAT(names_->calls, ElementsAre(NameCall{"u2", "en", 5, true}));
  EXPECT_THAT(*random_.bounds, IsEmpty());
}

TEST_F(PrivacyRetrieverTest, AnUncachedCellArrivesInsideABlockAroundItOrANeighbour) {
  for (uint64_t r : {0, 4, 8}) {
    tiles_->cached.clear();
    tiles_->fetched.clear();
    names_->cached.clear();
    names_->calls.clear();
    // The recorded bounds outlive the loop's retriever and would otherwise add up over the rounds.
    random_.bounds->clear();
    *random_.draws = {r, 700};
    auto retriever = Retriever();
    ASSERT_TRUE(retriever.GetNames({}, "u2", "en", 5, std::nullopt, false));

    const std::string centre = Neighbourhood("u2")[r];
    // Draw 700 gives the cell of letters 21 and 28 of the alphabet, as 700 = 21 * 32 + 28.
    const auto batch = Blocks(centre, CellOf(700));
    // One cell draw is enough here, because the tile cache is empty when it is made.
    EXPECT_THAT(*random_.bounds, ElementsAre(9, 1024));
    EXPECT_THAT(tiles_->fetched, ElementsAreArray(batch)) << r;
    ASSERT_EQ(names_->calls.size(), 19u);
    for (size_t i = 0; i < 18; ++i) {
      // Decoy names are asked in the request's language (not the retriever's "de"), for
      // no place or country: the batch brings the names the request needs.
      EXPECT_EQ(names_->calls[i], (NameCall{batch[i], "en", 0, false}));
    }
    EXPECT_EQ(names_->calls[18], (NameCall{"u2", "en", 5, false}));
    // Whichever centre is drawn, its block has to contain the real cell, or the real request would
    // go out on its own.
    EXPECT_THAT(Neighbourhood(centre), ::testing::Contains("u2"));
  }
}

// Draw 1 keeps the requested cell as centre and draw 0 takes extra[0], here u3; u8 is never a
// centre.
TEST_F(PrivacyRetrieverTest, ExtraCellsOfferTheFirstAsTheOtherCentre) {
  const std::string extra[] = {"u3", "u8"};
  for (uint64_t r : {0, 1}) {
    tiles_->cached.clear();
    tiles_->fetched.clear();
    names_->cached.clear();
    random_.bounds->clear();
    *random_.draws = {r, 1};
    auto retriever = Retriever();
    ASSERT_TRUE(retriever.GetGeoHashData({}, "u2", extra));
    auto expected = Blocks(r == 1 ? "u2" : "u3", CellOf(1));
    expected.push_back("u2");  // the real request, answered by the cache below
    EXPECT_THAT(tiles_->fetched, ElementsAreArray(expected));
    EXPECT_THAT(*random_.bounds, ElementsAre(2, 1024));
  }
}

// The name check counts for tile requests too, so a missing name file alone sets off all 18 decoys
// before the real fetch.
TEST_F(PrivacyRetrieverTest, ACachedTileWithoutNamesStillRunsABatch) {
  tiles_->cached = {"u2"};
  *random_.draws = {0, 5};
  auto retriever = Retriever();
  ASSERT_TRUE(retriever.GetGeoHashData({}, "u2"));
  EXPECT_EQ(tiles_->fetched.size(), 19u);
}

// Draw 0 sets the centre, then 10 to 19 all hit cached cells. The tenth, 19, is kept although
// cached, and 20 stays unused.
TEST_F(PrivacyRetrieverTest, TheRandomBlockPrefersUncachedCellsForTenDraws) {
  for (uint64_t r = 0; r < 1024; ++r) tiles_->cached.insert(CellOf(r));
  tiles_->cached.erase("u2");
  *random_.draws = {0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  auto retriever = Retriever();
  ASSERT_TRUE(retriever.GetNames({}, "u2", "de", 1, std::nullopt, false));
  EXPECT_EQ(random_.bounds->size(), 11u);  // one centre, ten cells
  // Positions 9 to 17 are the second block, around the random cell.
  EXPECT_THAT(std::vector(tiles_->fetched.begin() + 9, tiles_->fetched.begin() + 18),
              ElementsAreArray(Neighbourhood(CellOf(19))));
}

// These errors carry no EndpointUnreachable detail, so the batch runs through all 18 cells instead
// of stopping. The caller then gets the error of the real request, not that of a decoy.
TEST_F(PrivacyRetrieverTest, FailedDecoysAreLoggedAndTheRealRequestFollows) {
  tiles_->failing = {"u2"};
  names_->fail = true;
  *random_.draws = {0, 5};
  auto retriever = Retriever();
  const auto tile = retriever.GetGeoHashData({}, "u2");
  ASSERT_FALSE(tile);
  EXPECT_EQ(tile.error().Message(), "tile unavailable");
  EXPECT_THAT(log_.Text(), HasSubstr("could not get geohash data"));
  EXPECT_THAT(log_.Text(), HasSubstr("could not get names data"));
  EXPECT_EQ(tiles_->fetched.size(), 19u);
}

TEST_F(PrivacyRetrieverTest, ADamagedCachedFileIsFetchedAgainInsideABatch) {
  // The cell must count as cached as well as damaged, so that the first fetch goes out without a
  // batch and finds the damage.
  tiles_->cached = {"u2"};
  names_->cached = {"u2"};
  tiles_->damaged = {"u2"};
  *random_.draws = {0, 5};
  auto retriever = Retriever();
  ASSERT_TRUE(retriever.GetGeoHashData({}, "u2"));
  std::vector<std::string> expected = {"u2"};  // found damaged, and removed
  // Draw 0 leaves the block centred on u2 itself, and draw 5 picks the random cell. With the fetch
  // before and the one after, that makes 20 in all.
  for (const std::string& cell : Blocks("u2", CellOf(5))) expected.push_back(cell);
  expected.push_back("u2");
  EXPECT_THAT(tiles_->fetched, ElementsAreArray(expected));
}

TEST_F(PrivacyRetrieverTest, ARequestWaitingForAnotherBatchOfItsCellEndsWithItsContext) {
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  tiles_->before_fetch = [&, first = true](std::string_view) mutable {
    // Only the first fetch blocks; the other 17 decoys and the real request pass straight through.
    if (!std::exchange(first, false)) return;
    entered.set_value();
    released.wait();
  };
  *random_.draws = {0, 5};
  auto retriever = Retriever();
  std::thread batch([&] { EXPECT_TRUE(retriever.GetGeoHashData({}, "u2")); });
  // Without this wait the second request might take the turn first and run the batch itself.
  entered.get_future().wait();  // the batch of u2 runs, held at its first fetch

  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  // Cancelled before the call, so the wait for the turn ends while the batch is still held.
  cancel();
  const auto waited = retriever.GetGeoHashData(ctx, "u2");
  ASSERT_FALSE(waited);
  EXPECT_TRUE(waited.error().Is(base::ErrCanceled()));
  // Must come before the join, since the batch thread cannot finish until it is released.
  release.set_value();
  batch.join();
  // The 18 decoys and one real fetch of the first request; the cancelled one added none.
  EXPECT_EQ(tiles_->fetched.size(), 19u);
}

// With no draws the centre fails, with one the random cell does. Both are drawn ahead of the fetch
// loop, so neither case may leave a partial batch behind.
TEST_F(PrivacyRetrieverTest, AFailingRandomSourceStopsBeforeAnyRequest) {
  for (size_t draws : {0, 1}) {
    random_.draws->assign(draws, 0);
    auto retriever = Retriever();
    const auto names = retriever.GetNames({}, "u2", "de", 1, std::nullopt, false);
    ASSERT_FALSE(names);
    EXPECT_EQ(names.error().Message(), "could not generate random tile: no entropy");
  }
  EXPECT_THAT(tiles_->fetched, IsEmpty());
  EXPECT_THAT(names_->calls, IsEmpty());
}

TEST_F(PrivacyRetrieverTest, RequestsThatNoCacheCouldAnswerRunNoBatch) {
  // A "C" locale gives no language code: the decoys ask in English instead.
  *random_.draws = {0, 5};
  PrivacyEnhancingGeoHashRetriever retriever(tiles_, names_, log_.logger(), "c", random_.Source());
  ASSERT_TRUE(retriever.GetGeoHashData({}, "u2"));
  EXPECT_EQ(names_->calls.front().language, "en");

  names_->calls.clear();
  tiles_->fetched.clear();
  // Refused by the language check in GetNames, before the caches are looked at.
  EXPECT_FALSE(retriever.GetNames({}, "u2", "C", 1, std::nullopt, false));
  // Refused by the geohash check, which comes before any turn is taken or cell drawn.
  EXPECT_FALSE(retriever.GetGeoHashData({}, "../u2"));
  EXPECT_THAT(tiles_->fetched, IsEmpty());
  EXPECT_THAT(names_->calls, IsEmpty());
}

// With 400 draws, the chance that one of the nine values never turns up is about 3 in 10^20.
TEST(SecureRandomBelowTest, DrawsStayBelowTheBoundAndReachEveryValue) {
  std::set<uint64_t> seen;
  for (int i = 0; i < 400; ++i) {
    const uint64_t r = SecureRandomBelow(9).value();
    ASSERT_LT(r, 9u);
    seen.insert(r);
  }
  EXPECT_EQ(seen.size(), 9u);
  // Zero is the only value below 1.
  EXPECT_EQ(SecureRandomBelow(1).value(), 0u);
}

}  // namespace
}  // namespace brendolax::geocoding
