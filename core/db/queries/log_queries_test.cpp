/*
 * Checks level filtering, newest-first order and both ways of deleting log entries. The fixture
 * stores the same five entries before each test, and Times reduces a query to its timestamps,
 * which are unique and so identify the entries.
 */
#include "core/db/queries/log_queries.h"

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

class LogQueriesTest : public ::testing::Test {
 protected:
  // Times and levels follow different orders, so neither insertion order nor sorting by level
  // could pass for sorting by time. A failed insert is fatal here, and the test body is then not
  // run.
  void SetUp() override {
    // (time, level), inserted out of time order.
    for (auto [ts, level] : std::vector<std::pair<int64_t, int64_t>>{
             {300, 0}, {100, 8}, {500, -4}, {200, 4}, {400, 8}}) {
      ASSERT_TRUE(lib_.q().InsertLog(
          Bg(), {.ts = ts, .level = level, .message = "m", .attributes = "{\"k\":1}"}));
    }
  }

  // Uses EXPECT because the fatal ASSERT macros need a function that returns void; a failed query
  // therefore falls back to an empty list in the loop.
  std::vector<int64_t> Times(int64_t min_level) {
    auto logs = lib_.q().GetLogs(Bg(), min_level);
    EXPECT_TRUE(logs);
    std::vector<int64_t> times;
    for (const Log& l : logs ? *logs : std::vector<Log>{}) times.push_back(l.ts);
    return times;
  }

  MediaLibrary lib_;
};

TEST_F(LogQueriesTest, GetLogsGivesTheLevelAndAboveNewestFirst) {
  EXPECT_THAT(Times(-4), ElementsAre(500, 400, 300, 200, 100));
  // Levels 8, 4 and 8 at times 400, 200 and 100 pass; the entry at exactly level 4 shows that the
  // bound is inclusive.
  EXPECT_THAT(Times(4), ElementsAre(400, 200, 100));
  EXPECT_THAT(Times(9), IsEmpty());

  auto logs = lib_.q().GetLogs(Bg(), 8);
  ASSERT_TRUE(logs);
  // Guards the indexing below; the two entries of level 8 are those at 400 and 100.
  ASSERT_EQ(logs->size(), 2u);
  EXPECT_EQ((*logs)[0].level, 8);
  EXPECT_EQ((*logs)[0].message, "m");
  EXPECT_EQ((*logs)[0].attributes, "{\"k\":1}");
}

TEST_F(LogQueriesTest, CleanUpKeepsAnEntryOfExactlyTheCutOff) {
  // Removes 100 and 200 only. The query after it uses level -4, the lowest stored, so the level
  // filter cannot hide an entry that survived.
  ASSERT_TRUE(lib_.q().CleanUpLogs(Bg(), 300));
  EXPECT_THAT(Times(-4), UnorderedElementsAre(300, 400, 500));
  ASSERT_TRUE(lib_.q().ClearLogs(Bg()));
  EXPECT_THAT(Times(-4), IsEmpty());
}

}  // namespace
}  // namespace brendolax::db
