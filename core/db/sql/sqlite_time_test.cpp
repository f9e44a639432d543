/*
 * Pins down the text form of stored times in both directions: which texts are read, which are
 * refused, and what is written. The tables pair a time with its text, and most cases go through
 * both the formatter and the parser. Years beyond four digits and offsets that text cannot carry
 * have a table of their own, since there the instant must survive but the offset may not.
 */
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
    // Checked apart from the time, because equality compares instants: 13:00:00.5+01:00 equals
    // 12:00:00.5 UTC.
    EXPECT_EQ(parsed->OffsetSeconds(), c.offset) << c.text;
  }
}

TEST(SqliteTimeTest, RefusesOtherTexts) {
  // The near misses matter most: a blank separator allows no "Z", a "T" separator requires a zone,
  // and a fraction may have nine digits but not ten.
  for (const char* text : {"2024-05-01", "", "2024-12-30 12:00:00Z", "2024-12-30T12:00:00",
                           "2024-12-30 12:00:00.1234567891+00:00", "yesterday"}) {
    auto parsed = ParseSqliteTime(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().Message(),
              std::string("failed to parse sqlite time \"") + text + "\"");
  }
}

TEST(SqliteTimeTest, WritesTheStoredFormThatReadsBack) {
  // The fraction loses its trailing zeros, so 120'000'000 ns becomes ".12", while 1 ns needs all
  // nine digits; 5400 seconds become "+01:30".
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

TEST(SqliteTimeTest, YearsOutsideFourDigitsAndOddOffsetsReadBackUnchanged) {
  // Years are moved by whole 400-year cycles: 12024 lies 25 cycles past the base and maps to 2024,
  // a leap year, so 29 February holds; -44 lies 6 cycles before it and maps to 2356. Offsets of
  // 3607 and -90000 seconds have no text form, so those times are written in UTC.
  const struct {
    base::Time time;
    const char* text;
  } cases[] = {
      {base::Time::FromCivil(10000, 1, 1, 0, 0, 0, 0, 3600), "10000-01-01 00:00:00+01:00"},
      {base::Time::FromCivil(12024, 2, 29, 12, 30, 0, 5, 0),
       "12024-02-29 12:30:00.000000005+00:00"},
      {base::Time::FromCivil(-1, 12, 31, 23, 59, 59, 0, -7200), "-0001-12-31 23:59:59-02:00"},
      {base::Time::FromCivil(-44, 3, 15, 9, 0, 0, 0, 0), "-0044-03-15 09:00:00+00:00"},
      {base::Time::FromCivil(-12345, 6, 1, 0, 0, 0, 0, 0), "-12345-06-01 00:00:00+00:00"},
      {base::Time::FromCivil(0, 1, 1, 0, 0, 0, 0, 0), "0000-01-01 00:00:00+00:00"},
      {base::Time::FromCivil(2024, 6, 1, 10, 0, 0, 0, 0).In(3600 + 7), "2024-06-01 10:00:00+00:00"},
      {base::Time::FromCivil(2024, 6, 1, 10, 0, 0, 0, 0).In(-90000), "2024-06-01 10:00:00+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatSqliteTime(c.time), c.text);
    auto back = ParseSqliteTime(c.text);
    ASSERT_TRUE(back) << c.text;
    // Only the instant is compared, as the last two cases come back with offset 0.
    EXPECT_EQ(*back, c.time) << c.text;
  }
  // Refused in turn: a signed year of three digits, a year of ten digits where nine is the limit,
  // a sign with no digits, and month 13, which the move to 2024 leaves in place.
  for (const char* text : {"-024-01-01 00:00:00+00:00", "1234567890-01-01 00:00:00+00:00", "-",
                           "12024-13-01 00:00:00+00:00"}) {
    EXPECT_FALSE(ParseSqliteTime(text)) << text;
  }
}

}  // namespace
}  // namespace brendolax::db
