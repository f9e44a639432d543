// The small text conversions: coordinates, date queries, id lists, durations.
#include <gtest/gtest.h>

#include <string_view>

#include "core/utils/coordinates.h"
#include "core/utils/date_query.h"
#include "core/utils/duration_text.h"
#include "core/utils/id_list.h"

namespace brendolax::utils {
namespace {

TEST(FormatLatLongTest, WritesDegreesMinutesSecondsAndHemispheres) {
  // Each fraction is multiplied by 60 twice: 48.2082 leaves 0.2082 * 60 = 12.492, so 12 minutes,
  // and 0.492 * 60 = 29.52 seconds. The sign moves into the hemisphere letter, and zero counts as
  // N and E.
  const struct {
    double lat, lon;
    const char* text;
  } cases[] = {
      {48.2082, 16.3738, "48°12'29.52\"N16°22'25.68\"E"},
      {-33.8568, -70, "33°51'24.48\"S70°0'0.00\"W"},
      {0, 0, "0°0'0.00\"N0°0'0.00\"E"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLatLong(c.lat, c.lon), c.text);
}

TEST(NormalizeDateQueryTest, WritesCalendarDatesWithTwoDigitDayAndMonth) {
  // Only a day and month that exist, with a four-digit year or none, are rewritten. Anything else
  // has to come back unchanged, including a trailing space, so ordinary search words pass through.
  const struct {
    const char* query;
    const char* normal;
  } cases[] = {
      {"5.3.2021", "05.03.2021"},
      {"05.03.2021", "05.03.2021"},
      {"5.3.", "05.03."},
      {"5.3", "05.03."},
      {"29.2.2020", "29.02.2020"},
      {"29.2.", "29.02."},  // no year: 29 February exists
      {"31.12", "31.12."},
      // Left as typed:
      {"31.2.2021", "31.2.2021"},
      {"29.2.2021", "29.2.2021"},
      {"5.3.21", "5.3.21"},
      {"2021-03-05", "2021-03-05"},
      {"0.3.", "0.3."},
      {"5.13", "5.13"},
      {"5.3.2021 ", "5.3.2021 "},
      {"123.4.2021", "123.4.2021"},
      {"beach", "beach"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeDateQuery(c.query), c.normal) << c.query;
}

TEST(IDListFromStringTest, ReadsCommaSeparatedIds) {
  EXPECT_EQ(IDListFromString("1,2,3").value(), (std::vector<int64_t>{1, 2, 3}));
  // 9223372036854775807 is the largest int64_t and still parses; one more is the range error
  // tested below.
  EXPECT_EQ(IDListFromString("-7,+8,9223372036854775807").value(),
            (std::vector<int64_t>{-7, 8, INT64_MAX}));
}

TEST(IDListFromStringTest, FailsOnTheFirstPartThatIsNoNumber) {
  // Parts are not trimmed, so the blank in "1, 2" belongs to the failing id. Empty text counts as
  // one empty part and fails instead of giving an empty list.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"1, 2", "could not parse id  2: parsing \" 2\": invalid syntax"},
      {"", "could not parse id : parsing \"\": invalid syntax"},
      {"1,,2", "could not parse id : parsing \"\": invalid syntax"},
      {"1,x", "could not parse id x: parsing \"x\": invalid syntax"},
      {"+-1", "could not parse id +-1: parsing \"+-1\": invalid syntax"},
      {"9223372036854775808",
       "could not parse id 9223372036854775808: parsing \"9223372036854775808\": value out of "
       "range"},
  };
  for (const auto& c : cases) {
    const auto ids = IDListFromString(c.text);
    // error() needs a failed result, so an unexpected success ends the test here.
    ASSERT_FALSE(ids) << c.text;
    EXPECT_EQ(ids.error().Message(), c.error);
  }
}

TEST(JoinTest, PutsTheSeparatorBetweenParts) {
  EXPECT_EQ(Join(std::vector<std::string>{}, "|||"), "");
  EXPECT_EQ(Join(std::vector<std::string>{"a"}, "|||"), "a");
  EXPECT_EQ(Join(std::vector<std::string_view>{"a", "b", "c"}, "|||"), "a|||b|||c");
}

TEST(FormatDurationTest, ShowsWholeSeconds) {
  EXPECT_EQ(FormatDuration(65.9f), "1m5s");
  EXPECT_EQ(FormatDuration(0.5f), "0s");
  EXPECT_EQ(FormatDuration(3600.0f), "1h0m0s");
  // The fraction is cut toward zero, as 65.9 gives 65 seconds; rounding down would give -3s.
  EXPECT_EQ(FormatDuration(-2.5f), "-2s");
}

}  // namespace
}  // namespace brendolax::utils
