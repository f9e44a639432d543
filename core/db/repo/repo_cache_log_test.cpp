/*
 * Runs the cache-access and log calls of the repository against the database of a fixture whose
 * clock the tests move by hand. Access order and log age depend on that clock, so the tests
 * advance it between puts or give log times relative to it. Each test writes rows through the
 * public calls and reads them back the same way, without looking at the tables themselves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/db/repo/cache_epoch.h"
#include "core/db/repo/repo.h"
#include "core/db/repo/testing/repo_fixture.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::Optional;
using ::testing::UnorderedElementsAre;

class RepoCacheLogTest : public ::testing::Test {
 protected:
  const base::Context ctx_;
  testing::RepoFixture f_;
  // Refers into f_, which must therefore be declared before it.
  Repo& repo_ = f_.repo();
};

TEST_F(RepoCacheLogTest, ASecondPutAddsItsSizeAndKeepsTheFirstPartAndExtension) {
  ASSERT_TRUE(repo_.CachePut(ctx_, 50, 7, 1, 100, "jpg"));
  f_.clock().Advance(base::seconds(5));
  ASSERT_TRUE(repo_.CachePut(ctx_, 50, 7, 2, 200, "webp"));
  auto rows = repo_.CacheGetAllByReference(ctx_, 7);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].part, 1);
  // Type 50 with parts 1 and 2 is a row of chunks, so the sizes add up: 100 + 200.
  EXPECT_EQ((*rows)[0].size, 300);
  EXPECT_EQ((*rows)[0].extension, "jpg");
  // The clock has stood still since the second put, so this is that put's time, not the first
  // one's.
  EXPECT_EQ((*rows)[0].accessed_at, SinceCacheEpoch(f_.clock()));
}

TEST_F(RepoCacheLogTest, EvictionTakesTheLeastRecentlyUsedAndNeverSquareThumbnails) {
  for (const auto& [type, reference] :
       std::vector<std::pair<int64_t, int64_t>>{{10, 1}, {30, 2}, {20, 3}, {10, 4}, {40, 5}}) {
    ASSERT_TRUE(repo_.CachePut(ctx_, type, reference, -1, 5, ""));
    f_.clock().Advance(base::seconds(1));
  }
  // The five puts lie one second apart, at 0 to 4. The touch lifts reference 2 from 1 to 5, past
  // reference 5 at 4, which leaves 3, 5, 2 as the eviction order.
  const CacheTouchParams touches[] = {{repo_.CacheAccessTime(), 30, 2}, {0, 30, 9}};
  ASSERT_TRUE(repo_.CacheTouch(ctx_, touches)) << "a touch of a missing row changes nothing";
  EXPECT_THAT(repo_.CacheGetEvictableKeys(ctx_, 2),
              Optional(ElementsAre(Field(&CacheAccessStat::reference, 3),
                                   Field(&CacheAccessStat::reference, 5))));
  // Five rows of 5 bytes: the square thumbnails count here, though eviction passes them over.
  EXPECT_THAT(repo_.CacheGetTotalSize(ctx_), Optional(25));
  ASSERT_TRUE(repo_.CacheDelete(ctx_, 20, 3));
  ASSERT_TRUE(repo_.CacheDelete(ctx_, 20, 3)) << "a missing row is no error";
  EXPECT_THAT(repo_.CacheGetEvictableKeys(ctx_, 1000),
              Optional(ElementsAre(Field(&CacheAccessStat::reference, 5),
                                   Field(&CacheAccessStat::reference, 2))));
  ASSERT_TRUE(repo_.CacheDeleteAll(ctx_));
  EXPECT_THAT(repo_.CacheGetAllByReference(ctx_, 1), Optional(::testing::IsEmpty()));
}

TEST_F(RepoCacheLogTest, LogsAreReadNewestFirstAndCleanedAfterThreeDays) {
  const base::Time now = f_.clock().Now();
  ASSERT_TRUE(repo_.InsertLog(ctx_, now.Add(-base::hours(73)), 8, "old", ""));
  ASSERT_TRUE(repo_.InsertLog(ctx_, now.Add(-base::hours(71)), 4, "recent", "k=v"));
  ASSERT_TRUE(repo_.InsertLog(ctx_, now, 0, "info", ""));
  // Level 4 is let in by a minimum of 4, and level 0 is not.
  EXPECT_THAT(repo_.GetLogs(ctx_, 4),
              Optional(ElementsAre(Field(&Log::message, "recent"), Field(&Log::message, "old"))));
  ASSERT_TRUE(repo_.CleanupLogs(ctx_));
  EXPECT_THAT(repo_.GetLogs(ctx_, -4),
              Optional(ElementsAre(Field(&Log::message, "info"), Field(&Log::message, "recent"))));
  auto logs = repo_.GetLogs(ctx_, 0);
  // The expected value has no fraction, so the fixture's clock must stand on a whole second.
  EXPECT_EQ(logs->front().ts, now.Unix() * 1'000'000);
  ASSERT_TRUE(repo_.ClearLogs(ctx_));
  EXPECT_THAT(repo_.GetLogs(ctx_, -4), Optional(::testing::IsEmpty()));
}

}  // namespace
}  // namespace brendolax::db
