/*
 * Checks the cache statistics statements on a database that MediaLibrary provides, with a new
 * fixture for each test. Tests store rows through Put, or call CacheAccessPut directly where
 * replaced bytes matter, then read them back through the query methods. Access times are small
 * numbers chosen by hand, so the expected order can be worked out from the calls.
 */
#include "core/db/queries/cache_access_queries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/db/queries/testing/media_library.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::MediaLibrary;
using ::testing::UnorderedElementsAre;

base::Context Bg() { return base::Context::Background(); }

// (type, reference) of each row, in the order given.
std::vector<std::pair<int64_t, int64_t>> Keys(const std::vector<CacheAccessStat>& rows) {
  std::vector<std::pair<int64_t, int64_t>> keys;
  for (const CacheAccessStat& r : rows) keys.emplace_back(r.type, r.reference);
  return keys;
}

class CacheAccessQueriesTest : public ::testing::Test {
 protected:
  // Leaves replaced at 0, so a chunk stored this way counts in full. A failed assertion ends only
  // this helper: the test is marked failed but goes on after the call.
  void Put(int64_t type, int64_t reference, int64_t part, int64_t size, int64_t at,
           const char* extension = "") {
    ASSERT_TRUE(lib_.q().CacheAccessPut(Bg(), {.type = type,
                                               .reference = reference,
                                               .part = part,
                                               .size = size,
                                               .accessed_at = at,
                                               .extension = extension}));
  }

  // One object of every type, the thumbnail (10) the least recently used of all.
  void PutEveryType() {
    // The times run from 100 to 109 along with the types, so ordering by time also orders by type.
    int64_t at = 100;
    for (int64_t type : {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}) Put(type, 7, -1, 1, at++);
  }

  MediaLibrary lib_;
};

TEST_F(CacheAccessQueriesTest, AStoreOfANewObjectKeepsExactlyWhatWasGiven) {
  Put(80, 12, -1, 4096, 555, "jpg");
  auto rows = lib_.q().CacheGetAll(Bg());
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  const CacheAccessStat& r = (*rows)[0];
  EXPECT_EQ(r.type, 80);
  EXPECT_EQ(r.reference, 12);
  EXPECT_EQ(r.part, -1);
  EXPECT_EQ(r.size, 4096);
  EXPECT_EQ(r.accessed_at, 555);
  EXPECT_EQ(r.extension, "jpg");
}

TEST_F(CacheAccessQueriesTest, PartsOfOneObjectAddUpInTheRowOfTheFirstPart) {
  Put(50, 3, 1, 1000, 10, "m4s");
  // The row grows to 1000 + 234 = 1234 and takes the time 20, but keeps part 1 and "m4s" from the
  // first store; the different extension here shows that the later one is ignored.
  Put(50, 3, 2, 234, 20, "other");
  auto rows = lib_.q().CacheGetAll(Bg());
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].part, 1);
  EXPECT_EQ((*rows)[0].size, 1234);
  EXPECT_EQ((*rows)[0].accessed_at, 20);
  EXPECT_EQ((*rows)[0].extension, "m4s");
}

TEST_F(CacheAccessQueriesTest, AStoreOverAStoredFileCountsOnlyTheChangeInSize) {
  // A file stored again replaces the one before it: a row of one file takes the new
  // size, a row of chunks swaps the overwritten chunk's bytes for the new ones.
  Put(20, 4, -1, 700, 1, "webp");
  // No replaced size is given, yet the row drops from 700 to 500, because part -1 takes the new
  // size as it is.
  Put(20, 4, -1, 500, 2, "webp");
  Put(50, 4, 1, 1000, 3, "m4s");
  Put(50, 4, 2, 300, 4, "m4s");
  // The two chunks stand at 1000 + 300 = 1300; storing the second again gives 1300 + 350 - 300 =
  // 1350.
  ASSERT_TRUE(lib_.q().CacheAccessPut(Bg(), {.type = 50,
                                             .reference = 4,
                                             .part = 2,
                                             .size = 350,
                                             .accessed_at = 5,
                                             .extension = "m4s",
                                             .replaced = 300}));
  // A replaced size above the row's (a chunk never recorded) leaves at least the new one.
  ASSERT_TRUE(lib_.q().CacheAccessPut(
      Bg(),
      {.type = 50, .reference = 9, .part = 1, .size = 10, .accessed_at = 6, .extension = "m4s"}));
  // 10 + 40 - 500 is -450, below the 40 bytes just stored, so the row takes 40.
  ASSERT_TRUE(lib_.q().CacheAccessPut(Bg(), {.type = 50,
                                             .reference = 9,
                                             .part = 1,
                                             .size = 40,
                                             .accessed_at = 7,
                                             .extension = "m4s",
                                             .replaced = 500}));
  // Rows come back by access time. The last stores of the three objects were at 2, 5 and 7, which
  // fixes the indexes used below.
  auto rows = lib_.q().CacheGetAll(Bg());
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].size, 500);
  EXPECT_EQ((*rows)[1].size, 1350);
  EXPECT_EQ((*rows)[2].size, 40);
}

TEST_F(CacheAccessQueriesTest, TotalSizeSumsEveryTypeAndIsZeroForAnEmptyTable) {
  auto empty = lib_.q().CacheTotalSize(Bg());
  ASSERT_TRUE(empty) << empty.error().Message();
  EXPECT_EQ(*empty, 0);

  // The thumbnail counts although it cannot be evicted, and the two chunks share one row of 5020
  // bytes, so the total is 300 + 5020 = 5320.
  Put(10, 1, -1, 300, 1);
  Put(50, 1, 4, 5000, 2);
  Put(50, 1, 5, 20, 3);
  auto total = lib_.q().CacheTotalSize(Bg());
  ASSERT_TRUE(total);
  EXPECT_EQ(*total, 5320);
}

TEST_F(CacheAccessQueriesTest, ThumbnailsAreNeverEvictable) {
  PutEveryType();
  // The limit is far above the ten stored rows, so the thumbnail, the oldest of them, can be
  // missing only because of its type.
  auto keys = lib_.q().CacheEvictableKeys(Bg(), 1000);
  ASSERT_TRUE(keys);
  EXPECT_THAT(Keys(*keys), ElementsAre(std::pair{20, 7}, std::pair{30, 7}, std::pair{40, 7},
                                       std::pair{50, 7}, std::pair{60, 7}, std::pair{70, 7},
                                       std::pair{80, 7}, std::pair{90, 7}, std::pair{100, 7}));
}

TEST_F(CacheAccessQueriesTest, EvictionTakesTheLeastRecentlyUsedFirstUpToTheLimit) {
  Put(30, 1, -1, 1, 500);
  Put(20, 2, -1, 1, 100);
  // The oldest time of all belongs to a thumbnail, which would head each non-empty list below if
  // its type were not filtered out.
  Put(10, 3, -1, 1, 50);
  Put(40, 4, -1, 1, 300);
  Put(50, 5, 0, 1, 200);
  // A touch and a second store move their objects to the back.
  ASSERT_TRUE(lib_.q().CacheTouch(Bg(), {.accessed_at = 900, .type = 20, .reference = 2}));
  // The evictable times are now 300 for type 40, 500 for type 30, 800 for type 50 and 900 for type
  // 20, which is the order the cases expect.
  Put(50, 5, 1, 1, 800);

  struct Case {
    int64_t limit;
    std::vector<std::pair<int64_t, int64_t>> want;
  };
  // A limit of 0 gives an empty list and no error, 2 cuts the list to its oldest entries, and 10
  // exceeds the four evictable rows and returns them all.
  for (const Case& c : std::vector<Case>{
           {0, {}},
           {2, {{40, 4}, {30, 1}}},
           {10, {{40, 4}, {30, 1}, {50, 5}, {20, 2}}},
       }) {
    auto keys = lib_.q().CacheEvictableKeys(Bg(), c.limit);
    ASSERT_TRUE(keys);
    EXPECT_EQ(Keys(*keys), c.want) << "limit " << c.limit;
  }

  auto all = lib_.q().CacheGetAll(Bg());
  ASSERT_TRUE(all);
  // The full listing has no type filter, so the thumbnail with time 50 comes first here.
  EXPECT_THAT(Keys(*all), ElementsAre(std::pair{10, 3}, std::pair{40, 4}, std::pair{30, 1},
                                      std::pair{50, 5}, std::pair{20, 2}));
}

TEST_F(CacheAccessQueriesTest, RowsOfOneReferenceAcrossTypes) {
  Put(10, 7, -1, 1, 1);
  Put(30, 7, -1, 1, 2);
  Put(80, 7, -1, 1, 3, "jpg");
  Put(30, 8, -1, 1, 4);
  auto of7 = lib_.q().CacheGetAllByReference(Bg(), 7);
  ASSERT_TRUE(of7);
  // Compared without order because the statement has no ORDER BY.
  EXPECT_THAT(Keys(*of7),
              UnorderedElementsAre(std::pair{10, 7}, std::pair{30, 7}, std::pair{80, 7}));
  // A reference with no rows is a successful, empty result.
  auto none = lib_.q().CacheGetAllByReference(Bg(), 9);
  ASSERT_TRUE(none);
  EXPECT_THAT(*none, IsEmpty());
}

TEST_F(CacheAccessQueriesTest, DeletesRemoveOneObjectOrAllAndMissingOnesAreNoError) {
  // On the empty table these three statements match no row, and each still has to succeed.
  EXPECT_TRUE(lib_.q().CacheDeleteAll(Bg()));
  EXPECT_TRUE(lib_.q().CacheAccessDelete(Bg(), {.type = 30, .reference = 1}));
  EXPECT_TRUE(lib_.q().CacheTouch(Bg(), {.accessed_at = 5, .type = 30, .reference = 1}));

  // One survivor shares the type of the deleted row and the other its reference, so a delete that
  // tested only one of the two columns would remove too much.
  Put(30, 1, -1, 10, 1);
  Put(30, 2, -1, 20, 2);
  Put(40, 1, -1, 40, 3);
  ASSERT_TRUE(lib_.q().CacheAccessDelete(Bg(), {.type = 30, .reference = 1}));
  auto left = lib_.q().CacheGetAll(Bg());
  ASSERT_TRUE(left);
  EXPECT_THAT(Keys(*left), ElementsAre(std::pair{30, 2}, std::pair{40, 1}));

  ASSERT_TRUE(lib_.q().CacheDeleteAll(Bg()));
  auto total = lib_.q().CacheTotalSize(Bg());
  ASSERT_TRUE(total);
  EXPECT_EQ(*total, 0);
}

}  // namespace
}  // namespace brendolax::db
