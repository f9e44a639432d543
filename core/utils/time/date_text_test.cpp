// Dates and durations as text: date queries and elapsed times.
#include <gtest/gtest.h>

#include "core/utils/time/date_query.h"
#include "core/utils/time/duration_text.h"

namespace brendolax::utils {
namespace {

// The layouts are tried in turn: "5.3." fails with a year because none follows, then matches with
// the trailing point, while "5.3" gets as far as the bare layout.
TEST(NormalizeDateQueryTest, WritesCalendarDatesWithTwoDigitDayAndMonth) {
  // The whole query has to match, so one trailing space leaves it as typed. In "123.4.2021" the
  // day takes "12" and then meets "3" where a point must be.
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

TEST(FormatDurationTest, ShowsWholeSeconds) {
  // The fraction is cut, not rounded: 65.9 counts as 65 seconds.
  EXPECT_EQ(FormatDuration(65.9f), "1m5s");
  EXPECT_EQ(FormatDuration(0.5f), "0s");
  EXPECT_EQ(FormatDuration(3600.0f), "1h0m0s");
  // Truncation toward zero gives -2, where rounding down would give -3.
  EXPECT_EQ(FormatDuration(-2.5f), "-2s");
}

}  // namespace
}  // namespace brendolax::utils
