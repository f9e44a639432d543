/*
 * Pins down the text forms of durations and times and the behaviour at the ends of their ranges.
 * Most tests run a table of cases through one conversion and compare the exact text or count. The
 * parsing tests also read back what formatting wrote, because a time must survive as the same
 * instant even when its offset cannot be written.
 */
#include "core/base/time.h"

#include <gtest/gtest.h>

#include <limits>

namespace brendolax::base {
namespace {

TEST(FormatDurationTest, UnitsAndFractions) {
  struct Case {
    Duration d;
    const char* want;
  };
  // The cases cover each unit, a zero minute kept after hours, a negative value, and the most
  // negative count, whose magnitude does not fit a signed 64-bit integer.
  const Case cases[] = {
      {Duration(0), "0s"},
      {nanoseconds(12), "12ns"},
      {microseconds(1500), "1.5ms"},
      {nanoseconds(350'250'000), "350.25ms"},
      {nanoseconds(1500), "1.5µs"},
      {seconds(3) + milliseconds(250), "3.25s"},
      {minutes(1) + milliseconds(2500), "1m2.5s"},
      {hours(2), "2h0m0s"},
      {-milliseconds(5), "-5ms"},
      {Duration(INT64_MIN), "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.d), c.want) << c.d.count();
}

TEST(TimeTest, Rfc3339RoundTripsWithItsOffset) {
  struct Case {
    const char* in;
    int digits;
    const char* out;
  };
  // The offset is kept as read, not turned into UTC. The last case is stored as second -1 plus
  // 500,000,000 ns; with no fraction digits the half second is dropped and does not round up to
  // 1970.
  const Case cases[] = {
      {"2026-01-02T15:04:05Z", -1, "2026-01-02T15:04:05Z"},
      {"2026-01-02T15:04:05.123456789+01:00", -1, "2026-01-02T15:04:05.123456789+01:00"},
      {"2026-01-02T15:04:05.1-05:30", 3, "2026-01-02T15:04:05.100-05:30"},
      {"2024-02-29T00:00:00.120Z", -1, "2024-02-29T00:00:00.12Z"},
      {"1969-12-31T23:59:59.5Z", 0, "1969-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) {
    auto t = Time::ParseRFC3339(c.in);
    // Stops the test before a failed result is dereferenced.
    ASSERT_TRUE(t) << c.in;
    EXPECT_EQ(t->FormatRFC3339(c.digits), c.out);
  }
  auto t = Time::ParseRFC3339("2026-01-02T15:04:05+01:00");
  // The local 15:04:05 less the offset of 3600 seconds is 14:04:05Z.
  EXPECT_EQ(t->Unix(), 1767362645);
  EXPECT_EQ(t->OffsetSeconds(), 3600);
  EXPECT_EQ(t->UTC().FormatRFC3339(), "2026-01-02T14:04:05Z");
}

// Every field is written padded to its width, a year of more digits whole and one before
// year 1 with its sign; a fraction of a given length keeps its leading zeros.
TEST(TimeTest, Rfc3339WritesEveryFieldPadded) {
  struct Case {
    Time t;
    int digits;
    const char* out;
  };
  // The sign counts towards the four places of the year, hence "-001". 7,000,000 ns cut to four
  // digits is 70, which needs two leading zeros to read ".0070".
  const Case cases[] = {
      {Time::FromCivil(987, 3, 4, 5, 6, 7, 8, 0), -1, "0987-03-04T05:06:07.000000008Z"},
      {Time::FromCivil(12345, 1, 1, 0, 0, 0, 0, 0), -1, "12345-01-01T00:00:00Z"},
      {Time::FromCivil(-1, 12, 31, 23, 59, 59, 0, 0), -1, "-001-12-31T23:59:59Z"},
      {Time::FromCivil(2026, 1, 2, 3, 4, 5, 7'000'000, -(9 * 3600 + 30 * 60)), 4,
       "2026-01-02T03:04:05.0070-09:30"},
      {Time::FromCivil(2026, 1, 2, 3, 4, 5, 999'999'999, 60), 9,
       "2026-01-02T03:04:05.999999999+00:01"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.t.FormatRFC3339(c.digits), c.out);
}

TEST(TimeTest, OffsetsThatNoTextCarriesAreWrittenInUtc) {
  const Time instant = Time::FromUnix(1767362645);  // 2026-01-02T14:04:05Z
  struct Case {
    int offset;
    const char* out;
  };
  // Exactly 18 hours is still written, on either side, and one minute more is not. 3630 lies
  // within the range but is no whole number of minutes.
  const Case cases[] = {
      {18 * 3600, "2026-01-03T08:04:05+18:00"}, {-18 * 3600, "2026-01-01T20:04:05-18:00"},
      {18 * 3600 + 60, "2026-01-02T14:04:05Z"}, {25 * 3600, "2026-01-02T14:04:05Z"},
      {3600 + 30, "2026-01-02T14:04:05Z"},      {INT32_MIN, "2026-01-02T14:04:05Z"},
      {INT32_MAX, "2026-01-02T14:04:05Z"},
  };
  for (const Case& c : cases) {
    const std::string text = instant.In(c.offset).FormatRFC3339();
    EXPECT_EQ(text, c.out) << c.offset;
    auto back = Time::ParseRFC3339(text);
    ASSERT_TRUE(back) << text;
    // Equality ignores the offset, so this holds for the cases that fell back to UTC too.
    EXPECT_EQ(*back, instant) << text;
  }
  // Reading stays as lenient as before: an offset up to 23:59 is still accepted.
  auto wide = Time::ParseRFC3339("2026-01-02T15:04:05+23:59");
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->OffsetSeconds(), 23 * 3600 + 59 * 60);
}

TEST(TimeTest, RejectsMalformedAndImpossibleTimes) {
  // Each text breaks one rule: among them a missing time, a space for the T, a day the month
  // lacks, hour 24, a point without digits, a tenth fraction digit, a one-digit offset hour and
  // trailing text.
  for (const char* bad :
       {"", "2026-01-02", "2026-01-02 15:04:05Z", "2026-02-30T00:00:00Z", "2026-01-02T24:00:00Z",
        "2026-01-02T15:04:05.Z", "2026-01-02T15:04:05.1234567891Z", "2026-01-02T15:04:05+1:00",
        "2026-01-02T15:04:05Zjunk", "2025-02-29T00:00:00Z"}) {
    EXPECT_FALSE(Time::ParseRFC3339(bad)) << bad;
  }
}

TEST(TimeTest, ZeroValueAndCivilFields) {
  EXPECT_TRUE(Time().IsZero());
  EXPECT_EQ(Time().FormatRFC3339(), "0001-01-01T00:00:00Z");
  // In UTC this moment is already 2027-01-01T00:30, so the fields below are right only if the
  // offset is applied before the date is split.
  const CivilTime c = Time::FromCivil(2026, 12, 31, 23, 30, 0, 0, -3600).Civil();
  EXPECT_EQ(c.year, 2026);
  EXPECT_EQ(c.day, 31);
  EXPECT_EQ(c.hour, 23);
  EXPECT_EQ(c.weekday, 4);  // Thursday
  EXPECT_EQ(c.yearday, 365);
}

TEST(TimeTest, SubSaturatesBeyondADurationAndAddTakesAnyDuration) {
  const Time now = Time::FromCivil(2026, 1, 2, 3, 4, 5, 6, 3600);
  const Time far = Time::FromUnix(std::numeric_limits<int64_t>::max());
  struct Case {
    Time later, earlier;
    Duration want;
  };
  // Against the zero time the difference in seconds fits but its nanoseconds do not; between the
  // two extreme times the seconds overflow already. In the last case -1 s and 999,999,998 ns
  // combine to -2 ns.
  const Case cases[] = {
      {now, Time(), Duration::max()},
      {Time(), now, Duration::min()},
      {far, Time::FromUnix(std::numeric_limits<int64_t>::min()), Duration::max()},
      {now.Add(seconds(90)), now, seconds(90)},
      {Time::FromUnix(-1, 999'999'999), Time::FromUnix(0, 1), nanoseconds(-2)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.later.Sub(c.earlier), c.want)
        << c.later.FormatRFC3339() << " - " << c.earlier.FormatRFC3339();
  }

  // The exact difference is the largest duration itself, so here the maximum is a true result and
  // not a saturated one.
  EXPECT_EQ(now.Add(Duration::max()).Sub(now), Duration::max());
  EXPECT_EQ(now.Add(Duration::min()).Sub(now), Duration::min());
  // 6 ns less 7 ns borrows a second.
  EXPECT_EQ(now.Add(nanoseconds(-7)).Nanosecond(), 999'999'999);

  // Seconds near the ends of the range saturate instead of overflowing.
  EXPECT_EQ(far.Add(Duration::max()).Unix(), std::numeric_limits<int64_t>::max());
  // Two seconds' worth of nanoseconds carry past the end, which tests the overflow check in
  // FromUnix itself.
  EXPECT_EQ(Time::FromUnix(std::numeric_limits<int64_t>::max(), 2'000'000'000).Unix(),
            std::numeric_limits<int64_t>::max());
  EXPECT_EQ(Time::FromUnix(std::numeric_limits<int64_t>::min()).Add(Duration::min()).Unix(),
            std::numeric_limits<int64_t>::min());
}

TEST(TimeTest, UnixCountsSaturateWhereTheyCannotHoldTheTime) {
  const Time moment = Time::FromUnix(1'700'000'000, 123'456'789);
  EXPECT_EQ(moment.UnixMilli(), 1'700'000'000'123);
  EXPECT_EQ(moment.UnixNano(), 1'700'000'000'123'456'789);
  // Half a second before 1970 is second -1 plus 500,000,000 ns, so the two parts have opposite
  // signs.
  EXPECT_EQ(Time::FromUnix(-1, 500'000'000).UnixNano(), -500'000'000);
  // The zero time lies before 1678, where nanoseconds since 1970 no longer fit.
  EXPECT_EQ(Time().UnixNano(), std::numeric_limits<int64_t>::min());
  // The same time does fit as milliseconds; only the nanosecond count saturates.
  EXPECT_EQ(Time().UnixMilli(), -62135596800'000);
  EXPECT_EQ(Time::FromUnix(std::numeric_limits<int64_t>::max()).UnixMilli(),
            std::numeric_limits<int64_t>::max());
}

}  // namespace
}  // namespace brendolax::base
