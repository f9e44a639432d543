/*
 * Checks that bucket keys come out alike by every route to them: GridBucket called directly, the
 * SQL functions on an opened library, and a GridBucketer that carries state from one text to the
 * next. Direct cases fix the expected keys as literals. The wider lists of texts instead compare
 * one reader with another, so a text can be added there without working out its key. The literal
 * local dates hold only in the pinned zone, so tests that rely on them through GridBucket assert
 * kZonePinned first.
 */
#include "core/db/sql/grid_bucket.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/base/testing/log_capture.h"
#include "core/db/queries/testing/temp_library.h"
#include "core/db/sql/sqlite_time.h"
#include "core/db/sql/testing/pinned_zone.h"
#include "core/utils/number/sort_order.h"

namespace brendolax::db {
namespace {

// Buckets are local dates: the zone is pinned (UTC+9, no daylight saving) before any
// thread starts, for every test of this binary.
const bool kZonePinned = testing::PinZone();

// The week rows turn on the ISO rule that a week belongs to the year of its Thursday. Monday
// 2024-12-30 has its Thursday on 2025-01-02, hence "2025-W01"; Sunday 2021-01-03 has its Thursday
// on 2020-12-31, hence "2020-W53". "year", "DAY" and "" are no known grouping and fall through to
// the month key.
TEST(GridBucketTest, KeysByGrouping) {
  ASSERT_TRUE(kZonePinned);
  const struct {
    const char* time;
    const char* grouping;
    const char* want;
  } cases[] = {
      // 21:00 local: the same date.
      {"2024-12-30 12:00:00+00:00", "week", "2025-W01"},
      {"2024-12-30 12:00:00+00:00", "day", "2024-12-30"},
      {"2024-12-30 12:00:00+00:00", "month", "2024-12"},
      {"2024-12-30 12:00:00+00:00", "year", "2024-12"},
      {"2024-12-30 12:00:00+00:00", "DAY", "2024-12"},
      {"2024-12-30 12:00:00+00:00", "", "2024-12"},
      {"2024-12-30T12:00:00Z", "week", "2025-W01"},
      // 05:00 local on New Year's Day.
      {"2024-12-31 20:00:00+00:00", "day", "2025-01-01"},
      {"2024-12-31 20:00:00+00:00", "month", "2025-01"},
      {"2024-12-31T20:00:00Z", "week", "2025-W01"},
      // ISO weeks at the ends of years.
      {"2021-01-03 12:00:00+09:00", "week", "2020-W53"},
      {"2021-01-04 12:00:00+09:00", "week", "2021-W01"},
      {"2024-12-29 12:00:00+09:00", "week", "2024-W52"},
      {"2026-12-31 12:00:00+09:00", "week", "2026-W53"},
      {"2027-01-01 12:00:00+09:00", "week", "2026-W53"},
      {"2019-12-30 12:00:00+09:00", "week", "2020-W01"},
      {"2016-01-03 12:00:00+09:00", "week", "2015-W53"},
      // Stored without a zone (CURRENT_TIMESTAMP): UTC.
      {"2024-06-30 16:00:00", "day", "2024-07-01"},
  };
  for (const auto& c : cases) {
    auto key = GridBucket(c.time, c.grouping);
    // Stops at the first failing case, since the next line reads the key.
    ASSERT_TRUE(key) << c.time << ": " << key.error().Message();
    EXPECT_EQ(*key, c.want) << c.time << " " << c.grouping;
  }
}

class GridBucketSqlTest : public ::testing::Test {
 protected:
  // Runs the SQL function with bound arguments of whatever type the test passes. A failing
  // statement comes back as the error of the result, so a test can compare its message.
  base::Result<std::string> Bucket(const Arg& time, const Arg& grouping) {
    std::string key;
    BX_TRY(db_.QueryRowContext(base::Context::Background(), "SELECT bx_grid_bucket(?, ?)", time,
                               grouping)
               .Scan(key));
    return key;
  }

  // The order matters: library_.Open takes the logger of log_, and the members go in reverse, so
  // the database closes before its library and log.
  base::LogCapture log_;
  testing::TempLibrary library_;
  Db db_ = library_.Open(log_.logger());
};

TEST_F(GridBucketSqlTest, EveryConnectionHasTheFunction) {
  auto text = Bucket("2024-12-30 12:00:00+00:00", "week");
  ASSERT_TRUE(text) << text.error().Message();
  EXPECT_EQ(*text, "2025-W01");
  // The same function over a blob: the bytes spell "2024-01-02 00:00:00", which is UTC for want of
  // a zone and 09:00 local, still the same date.
  auto blob = Bucket(Bytes{'2', '0', '2', '4', '-', '0', '1', '-', '0', '2', ' ', '0', '0', ':',
                           '0', '0', ':', '0', '0'},
                     "day");
  ASSERT_TRUE(blob) << blob.error().Message();
  EXPECT_EQ(*blob, "2024-01-02");
}

TEST_F(GridBucketSqlTest, NoTimeGivesNoKey) {
  // Starts with a value, so that a Scan that left the key untouched would not pass for NULL.
  std::optional<std::string> key = "unset";
  ASSERT_TRUE(db_.QueryRowContext(base::Context::Background(), "SELECT bx_grid_bucket(NULL, 'day')")
                  .Scan(key));
  EXPECT_EQ(key, std::nullopt);
}

TEST_F(GridBucketSqlTest, BadArgumentsFailTheStatement) {
  // A number is refused as a time, and NULL is refused as a grouping although it is accepted as a
  // time.
  EXPECT_EQ(Bucket(20240501, "day").error().Message(), "argument must be BLOB or TEXT");
  EXPECT_EQ(Bucket("2024-05-01 00:00:00", nullptr).error().Message(),
            "argument must be BLOB or TEXT");
}

TEST_F(GridBucketSqlTest, ATextThatIsNoTimeGroupsAsNoTime) {
  // A date without a time of day, plain words, a year of five digits, and two well-formed times
  // outside the range of the sort key. All must end as NULL rather than fail the statement.
  for (const char* text : {"2024-05-01", "garbage", "12024-01-01 00:00:00+00:00",
                           "1601-01-01 00:00:00+00:00", "9999-12-31 00:00:00+00:00"}) {
    std::optional<std::string> key = "unset";
    // Neither 0 nor 1, so the function must really have written its answer. ?1 stands twice in the
    // statement, so both functions see the same bound text.
    int64_t dated = -1;
    ASSERT_TRUE(db_.QueryRowContext(base::Context::Background(),
                                    "SELECT bx_grid_bucket(?1, 'day'), bx_grid_dated(?1)", text)
                    .Scan(key, dated));
    EXPECT_EQ(key, std::nullopt) << text;
    EXPECT_EQ(dated, 0) << text;
  }
  int64_t dated = -1, undated = -1;
  ASSERT_TRUE(
      db_.QueryRowContext(base::Context::Background(),
                          "SELECT bx_grid_dated('2024-05-01 00:00:00'), bx_grid_dated(NULL)")
          .Scan(dated, undated));
  EXPECT_EQ(dated, 1);
  EXPECT_EQ(undated, 0);
}

// The hand reader of the common stored forms must agree with the full one, on the texts
// it takes and on those it leaves to it.
TEST(GridBucketTest, AgreesWithTheFullTimeReader) {
  ASSERT_TRUE(kZonePinned);
  // Several texts change date on the way to local time: "2024-02-29 23:30:00+00:00" is 08:30 on 1
  // March, so its keys are "2024-03-01" and "2024-03". "1969-12-31 23:59:59+00:00" is Unix second
  // -1 and falls on 1970-01-01 local, which a division rounding towards zero could get wrong.
  const char* texts[] = {
      "2024-02-29 23:30:00+00:00",
      "2023-02-29 10:00:00+00:00",
      "2024-12-31 15:00:00.5+00:00",
      "2024-12-31 14:59:59.999999999+00:00",
      "2024-12-31 14:59:59.9999999999+00:00",
      "2024-12-31T15:00:00Z",
      "2024-12-31T15:00:00",
      "2024-12-31t15:00:00z",
      "2024-06-01 00:00:00-11:30",
      "2024-06-01 00:00:00+14:00",
      "2024-06-01 24:00:00",
      "2024-06-01 23:60:00",
      "2024-06-01 23:59:60",
      "2024-13-01 00:00:00",
      "2024-00-10 00:00:00",
      "2024-06-01 00:00:00.",
      "2024-06-01 00:00:00Z",
      "2024-06-01 00:00:00 +01:00",
      "2024-06-01 00:00:00+0100",
      "2024-6-01 00:00:00",
      "0001-01-01 00:00:00+00:00",
      "1969-12-31 23:59:59+00:00",
      "2024-06-01T00:00:00.123-02:00",
      "",
  };
  for (const char* text : texts) {
    for (const char* grouping : {"day", "week", "month"}) {
      auto got = GridBucket(text, grouping);
      auto parsed = ParseSqliteTime(text);
      // What the full reader refuses must be refused with the very same message, whichever reader
      // saw the text first.
      if (!parsed) {
        ASSERT_FALSE(got) << text;
        EXPECT_EQ(got.error().Message(), parsed.error().Message());
        continue;
      }
      // A time the sort key cannot hold has no section.
      ASSERT_EQ(got.has_value(), utils::IsWithinSortOrderRange(*parsed)) << text;
      if (!got) continue;
      const base::CivilTime c = parsed->Local().Civil();
      std::string want = std::string(grouping) == "day"
                             ? fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day)
                             : fmt::format("{:04}-{:02}", c.year, c.month);
      // For "week" only success or failure is compared here; the week keys themselves are checked
      // in KeysByGrouping.
      if (std::string(grouping) != "week") {
        EXPECT_EQ(*got, want) << text << " " << grouping;
      }
    }
  }
}

// A bucketer that reads a text of the date and zone before by its time of day alone must
// key every text as GridBucket does, in whatever order they come.
TEST(GridBucketTest, ABucketerKeysAsTheFunction) {
  ASSERT_TRUE(kZonePinned);
  // The order is part of the test, since each text meets what the ones before left behind. The
  // first two share date and zone but fall on 2024-12-31 and 2025-01-01 local. "23:59:59+09:00" is
  // still 31 December; measured from the midnight of the +00:00 texts it would land on 1 January.
  // Hours, minutes or seconds that are not valid must give no key, even after a good text of the
  // same date and zone.
  const char* texts[] = {
      "2024-12-31 14:59:59+00:00",
      "2024-12-31 15:00:00+00:00",  // local midnight between
      "2024-12-31 25:00:00+00:00",
      "2024-12-31 14:60:00+00:00",
      "2024-12-31 14:00:0x+00:00",
      "2024-12-31 14:00:00+09:00",
      "2024-12-31 23:59:59+09:00",
      "2024-12-31 14:00:00.5+00:00",
      "2024-12-31 16:00:00.5+00:00",
      "2024-12-31T16:00:00Z",
      "2024-12-31T14:00:00Z",
      "2024-12-31 10:00:00",
      "2024-12-31 20:00:00",
      "2024-12-31 10-00:00+00:00",
      "1627-10-18 11:03:29+00:00",
      "1627-10-18 11:03:27+00:00",
      "1627-10-18 23:00:00+00:00",
      "2172-03-15 12:56:31+00:00",
      "2172-03-15 12:56:32+00:00",
      "2172-03-15 01:00:00+00:00",
      "",
      "2024-12-31 15:00:00+00:00",
  };
  for (const char* grouping : {"day", "week", "month"}) {
    // One bucketer for the whole list: made anew for each text it would have no earlier day to
    // reuse, and the short path would go untested.
    GridBucketer bucketer(grouping);
    for (const char* text : texts) {
      const base::Result<std::string> want = GridBucket(text, grouping);
      const std::optional<std::string_view> got = bucketer.Key(text);
      ASSERT_EQ(got.has_value(), want.has_value()) << text << " " << grouping;
      // The view is compared before the next call of Key, which may overwrite it.
      if (got) {
        EXPECT_EQ(*got, *want) << text << " " << grouping;
      }
    }
  }
}

}  // namespace
}  // namespace brendolax::db
