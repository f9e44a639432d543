/*
 * Checks header texts and bucket bounds where calendars are awkward: ISO weeks across the new
 * year, a UTC time that is already the next local day, month ends and clock changes. Each case is
 * a row with a time and its expected label or midnights. The rows give Central European offsets
 * explicitly, so they hold only when the process runs in such a zone.
 */
#include "core/viewmodels/grid/grid_time.h"

#include <gtest/gtest.h>

#include "core/utils/number/sort_order.h"
#include "core/viewmodels/testing/test_zone.h"

namespace brendolax::viewmodels {
namespace {

// Seconds east of UTC.
constexpr int kWinter = 3600;  // CET
constexpr int kSummer = 7200;  // CEST

// The offset is not looked up, so a row must pass the one in force at that local time.
base::Time At(int y, int mo, int d, int h, int mi, int offset) {
  return base::Time::FromCivil(y, mo, d, h, mi, 0, 0, offset);
}

TEST(GridTimeTest, HeaderLabelsInEveryLanguage) {
  struct Case {
    const char* locale;
    ::GridGrouping grouping;
    base::Time t;
    const char* label;
  };
  // A Monday whose week has its Thursday on 2 January 2025, which makes it week 1 of 2025.
  const base::Time new_year_week = At(2024, 12, 30, 12, 0, kWinter);
  // A Friday whose week has its Thursday on 31 December 2020, so the week still belongs to 2020.
  const base::Time week53 = At(2021, 1, 1, 12, 0, kWinter);
  const base::Time monday = At(2024, 2, 5, 9, 30, kWinter);
  // 23:30 UTC on 29 February is already the 1st of March here.
  const base::Time local_march = base::Time::FromCivil(2024, 2, 29, 23, 30, 0, 0, 0);
  // The de_AT rows with Jänner and Feber show that the region, and not just the language, reaches
  // the label.
  for (const Case& c : std::vector<Case>{
           {"en", GRID_GROUPING_WEEK, new_year_week, "CW 1, 2025"},
           {"de", GRID_GROUPING_WEEK, new_year_week, "KW 1, 2025"},
           {"de_AT", GRID_GROUPING_WEEK, week53, "KW 53, 2020"},
           {"en", GRID_GROUPING_DAY, monday, "Monday, 05.02.2024"},
           {"de", GRID_GROUPING_DAY, monday, "Montag, 05.02.2024"},
           {"en", GRID_GROUPING_DAY, local_march, "Friday, 01.03.2024"},
           {"en", GRID_GROUPING_MONTH, monday, "February 2024"},
           {"de", GRID_GROUPING_MONTH, monday, "Februar 2024"},
           {"de_AT", GRID_GROUPING_MONTH, monday, "Feber 2024"},
           {"de_AT", GRID_GROUPING_MONTH, At(2025, 1, 15, 8, 0, kWinter), "Jänner 2025"},
           {"de_AT", GRID_GROUPING_MONTH, local_march, "März 2024"},
       }) {
    // A new object for each row, so that no locale is carried over from the one before.
    auto translations = i18n::NewTranslations();
    translations->SetLocale(c.locale);
    EXPECT_EQ(FormatHeaderLabelForGrouping(*translations, c.grouping, c.t), c.label)
        << c.locale << " " << c.grouping;
  }
}

TEST(GridTimeTest, BucketsAreLocalCalendarPeriods) {
  struct Case {
    const char* grouping;
    base::Time t;
    base::Time start;
    base::Time end;
  };
  // The December row tests the carry into the next year, and the unknown grouping must fall back
  // to the month.
  for (const Case& c : std::vector<Case>{
           // A Sunday late evening belongs to the week that began six days earlier.
           {"week", At(2024, 3, 10, 23, 30, kWinter), At(2024, 3, 4, 0, 0, kWinter),
            At(2024, 3, 11, 0, 0, kWinter)},
           {"week", At(2024, 3, 11, 0, 0, kWinter), At(2024, 3, 11, 0, 0, kWinter),
            At(2024, 3, 18, 0, 0, kWinter)},
           {"month", At(2024, 12, 31, 23, 59, kWinter), At(2024, 12, 1, 0, 0, kWinter),
            At(2025, 1, 1, 0, 0, kWinter)},
           {"bogus", At(2024, 7, 4, 10, 0, kSummer), At(2024, 7, 1, 0, 0, kSummer),
            At(2024, 8, 1, 0, 0, kSummer)},
           // The days the clocks change last 23 and 25 hours.
           {"day", At(2024, 3, 31, 12, 0, kSummer), At(2024, 3, 31, 0, 0, kWinter),
            At(2024, 4, 1, 0, 0, kSummer)},
           {"day", At(2024, 10, 27, 12, 0, kWinter), At(2024, 10, 27, 0, 0, kSummer),
            At(2024, 10, 28, 0, 0, kWinter)},
           // Midnight itself opens its day.
           {"day", At(2024, 5, 2, 0, 0, kSummer), At(2024, 5, 2, 0, 0, kSummer),
            At(2024, 5, 3, 0, 0, kSummer)},
       }) {
    const TimeRange range = GridGroupingTimeRange(c.grouping, c.t);
    EXPECT_EQ(range.start, c.start) << c.grouping << " " << c.t.FormatRFC3339();
    EXPECT_EQ(range.end, c.end) << c.grouping << " " << c.t.FormatRFC3339();
    const SortOrderRange keys = GridGroupingSortOrderRange(c.grouping, c.t);
    // Both keys are worked out from the expected midnights. As the upper one is also the lower key
    // of the next bucket, neighbouring buckets neither overlap nor leave a gap.
    EXPECT_EQ(keys.low, utils::CalculateOrder(c.start, 0));
    EXPECT_EQ(keys.high, utils::CalculateOrder(c.end, 0));
  }
}

}  // namespace
}  // namespace brendolax::viewmodels
