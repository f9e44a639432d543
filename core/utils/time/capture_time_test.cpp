/*
 * Checks the validity limit, the placing in zones and the order of the sources, using times built
 * from civil readings and a fake clock. Results are compared as RFC 3339 text where the zone
 * matters, and as times where the instant does.
 */
#include "core/utils/time/capture_time.h"

#include <gtest/gtest.h>

#include "core/base/fake_clock.h"

namespace brendolax::utils {
namespace {

using base::Time;

// Takes the offset in minutes, as the tested functions do, and converts it to the seconds
// FromCivil expects.
Time At(int year, int month, int day, int hour, int minute, int second, int offset_minutes = 0) {
  return Time::FromCivil(year, month, day, hour, minute, second, 0, offset_minutes * 60);
}

TEST(IsValidTimestampTest, NeedsANonZeroTimeFrom1900) {
  EXPECT_FALSE(IsValidTimestamp(Time()));
  // One second before the first valid reading, which the next line checks.
  EXPECT_FALSE(IsValidTimestamp(At(1899, 12, 31, 23, 59, 59)));
  EXPECT_TRUE(IsValidTimestamp(At(1900, 1, 1, 0, 0, 0)));
  EXPECT_TRUE(IsValidTimestamp(At(2021, 5, 1, 12, 0, 0, 120)));
}

TEST(TimeZoneTest, UtcReadingsGetTheOffsetsZone) {
  // The source's own zone of +01:00 is discarded, not converted: the reading stays 12:00.
  const Time set = SetTimeZoneForGivenTime(At(2021, 5, 1, 12, 0, 0, 60), -300);
  EXPECT_EQ(set.FormatRFC3339(), "2021-05-01T12:00:00-05:00");

  const Time fixed = FixTimeZoneForGivenTime(At(2021, 5, 1, 12, 0, 0), 120);
  EXPECT_EQ(fixed.FormatRFC3339(), "2021-05-01T12:00:00+02:00");
  // Equality compares instants and ignores the zone: 12:00 at +02:00 is 10:00 UTC.
  EXPECT_EQ(fixed, At(2021, 5, 1, 10, 0, 0));

  // A time that already has an offset keeps it, whatever offset is passed.
  const Time zoned = At(2021, 5, 1, 12, 0, 0, 60);
  EXPECT_EQ(FixTimeZoneForGivenTime(zoned, 120).FormatRFC3339(), "2021-05-01T12:00:00+01:00");
}

TEST(EnforceTimestampTest, TakesTheFirstRuleThatApplies) {
  base::FakeClock clock;  // 2026-01-01T00:00:00Z
  // Some rows also fill a weaker source to show which one wins: the first has a date in the name
  // as well, and the "name" row has a readable date text. "20210315-A.jpg" holds no clock reading,
  // so midnight is expected, and its offset of -90 minutes is written -01:30.
  const struct {
    const char* rule;
    Time t;
    const char* date_text;
    const char* name;
    int offset;
    const char* want;
  } cases[] = {
      {"metadata time without zone", At(2020, 7, 1, 9, 30, 0), "", "IMG_20210315_142530.jpg", 60,
       "2020-07-01T09:30:00+01:00"},
      {"metadata time with zone", At(2020, 7, 1, 9, 30, 0, -240), "", "", 60,
       "2020-07-01T09:30:00-04:00"},
      {"name", Time(), "2020-02-03T04:05:06Z", "IMG_20210315_142530.jpg", 60,
       "2021-03-15T14:25:30+01:00"},
      {"name behind an invalid metadata time", At(1899, 1, 1, 0, 0, 0), "", "20210315-A.jpg", -90,
       "2021-03-15T00:00:00-01:30"},
      {"no date text", Time(), "", "holiday.jpg", 120, "2026-01-01T02:00:00+02:00"},
      {"date text", Time(), "2020-02-03T04:05:06Z", "holiday.jpg", 60, "2020-02-03T04:05:06Z"},
      {"date text with zone and fraction", Time(), "2020-02-03T04:05:06.123456789+05:30", "", 60,
       "2020-02-03T04:05:06.123456789+05:30"},
      {"date text before 1900", Time(), "1899-12-31T00:00:00Z", "", 60,
       "2026-01-01T01:00:00+01:00"},
      {"unreadable date text", Time(), "3 Feb 2020", "", -60, "2025-12-31T23:00:00-01:00"},
  };
  // Rows that fall back to the clock show its midnight in the offset's zone, so -60 gives 23:00 on
  // the day before.
  for (const auto& c : cases) {
    EXPECT_EQ(EnforceTimestamp(c.t, c.date_text, c.name, c.offset, clock).FormatRFC3339(), c.want)
        << c.rule;
  }
}

TEST(EnforceTimestampTest, WithoutHintsItIsAlwaysTheCurrentInstant) {
  // The fake clock reads in a zone of offset 0, as a machine set to UTC does: neither
  // fallback may take that reading for a local one.
  base::FakeClock clock;
  const Time now = clock.Now();
  // An empty text skips the parsing and an unreadable one fails it, so both ways to the clock are
  // covered.
  for (const char* date_text : {"", "not a date"}) {
    const Time t = EnforceTimestamp(Time(), date_text, "", 120, clock);
    // If the clock's reading were placed in the zone instead, the result would be 00:00 at +02:00,
    // two hours before now.
    EXPECT_EQ(t, now) << date_text;
    EXPECT_EQ(t.OffsetSeconds(), 7200) << date_text;
  }
  EXPECT_EQ(GetCurrentTime(clock, 120), now);
}

}  // namespace
}  // namespace brendolax::utils
