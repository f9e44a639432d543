#include "core/db/sql/sqlite_time.h"

#include <gtest/gtest.h>

namespace brendolax::db {
namespace {

TEST(SqliteTimeTest, ReadsEveryStoredForm) {
  const base::Time noon_utc = base::Time::FromCivil(2024, 12, 30, 12, 0, 0, 0, 0);
  const struct {
    const char* text;
    base::Time want;
    int offset;
  } cases[] = {
      {"2024-12-30T12:00:00Z", noon_utc, 0},
      {"2024-12-30T13:00:00.5+01:00", noon_utc.Add(base::milliseconds(500)), 3600},
      {"2024-12-30 12:00:00+00:00", noon_utc, 0},
      {"2024-12-30 07:00:00.123456789-05:00", noon_utc.Add(base::nanoseconds(123456789)), -18000},
      {"2024-12-30 12:00:00", noon_utc, 0},  // CURRENT_TIMESTAMP, UTC
  };
  for (const auto& c : cases) {
    auto parsed = ParseSqliteTime(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().Message();
    EXPECT_EQ(*parsed, c.want) << c.text;
    EXPECT_EQ(parsed->OffsetSeconds(), c.offset) << c.text;
  }
}

TEST(SqliteTimeTest, RefusesOtherTexts) {
  for (const char* text : {"2024-05-01", "", "2024-12-30 12:00:00Z", "2024-12-30T12:00:00",
                           "2024-12-30 12:00:00.1234567891+00:00", "yesterday"}) {
    auto parsed = ParseSqliteTime(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().Message(),
              std::string("failed to parse sqlite time \"") + text + "\"");
  }
}

TEST(SqliteTimeTest, WritesTheStoredFormThatReadsBack) {
  const struct {
    base::Time time;
    const char* text;
  } cases[] = {
      {base::Time::FromCivil(2024, 1, 2, 3, 4, 5, 0, 0), "2024-01-02 03:04:05+00:00"},
      {base::Time::FromCivil(2024, 1, 2, 3, 4, 5, 120'000'000, 5400),
       "2024-01-02 03:04:05.12+01:30"},
      {base::Time::FromCivil(1999, 12, 31, 23, 59, 59, 1, -3600),
       "1999-12-31 23:59:59.000000001-01:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatSqliteTime(c.time), c.text);
    auto back = ParseSqliteTime(c.text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.time);
    EXPECT_EQ(back->OffsetSeconds(), c.time.OffsetSeconds());
  }
}

}  // namespace
}  // namespace brendolax::db
