/*
 * Cuts time into local calendar buckets and words the headers of the sections. A time is first
 * split into local calendar fields; a bucket is then a pair of local midnights, and its sort key
 * range is made from that same pair. The results depend on the time zone of the process.
 */
#include "core/viewmodels/grid/grid_time.h"

#include <time.h>

#include <charconv>

#include "core/base/format.h"
#include "core/utils/number/sort_order.h"

namespace brendolax::viewmodels {

namespace {

// Only the instant counts: an offset carried by `t` plays no part, the process's zone decides the
// day.
struct tm LocalCalendar(const base::Time& t) {
  const time_t seconds = static_cast<time_t>(t.Unix());
  struct tm local {};
  localtime_r(&seconds, &local);
  return local;
}

// Local midnight of a calendar day; days beyond the month are carried into the next.
base::Time LocalMidnight(const struct tm& date, int add_days) {
  // Zeroed so that the hour, minute and second stay at midnight.
  struct tm day {};
  day.tm_year = date.tm_year;
  day.tm_mon = date.tm_mon;
  day.tm_mday = date.tm_mday + add_days;
  day.tm_isdst = -1;  // whatever the zone says for that day
  // mktime also carries days below one: for Friday, 1 March 2024 the week's Monday is day -3,
  // which becomes 26 February.
  const int64_t seconds = mktime(&day);
  return base::Time::FromUnix(seconds, 0, base::LocalOffsetAt(seconds));
}

int StrftimeNumber(const char* format, const struct tm& local) {
  char text[16];
  const size_t n = strftime(text, sizeof text, format, &local);
  // Stays 0 if no number can be read; a leading zero is accepted, so "01" gives 1.
  int value = 0;
  std::from_chars(text, text + n, value);
  return value;
}

}  // namespace

TimeRange GridGroupingTimeRange(std::string_view grouping, const base::Time& t) {
  struct tm date = LocalCalendar(t);
  if (grouping == "day") return {LocalMidnight(date, 0), LocalMidnight(date, 1)};
  if (grouping == "week") {
    const int iso_weekday = date.tm_wday == 0 ? 7 : date.tm_wday;  // Monday 1 … Sunday 7
    const int monday = 1 - iso_weekday;
    return {LocalMidnight(date, monday), LocalMidnight(date, monday + 7)};
  }
  // The day must become 1 before the month is raised, or 31 January would turn into 31 February
  // and be carried into March.
  date.tm_mday = 1;
  struct tm next = date;
  ++next.tm_mon;  // December carries into January of the next year
  return {LocalMidnight(date, 0), LocalMidnight(next, 0)};
}

SortOrderRange GridGroupingSortOrderRange(std::string_view grouping, const base::Time& t) {
  const TimeRange range = GridGroupingTimeRange(grouping, t);
  return {utils::CalculateOrder(range.start, 0), utils::CalculateOrder(range.end, 0)};
}

std::string FormatHeaderLabelForGrouping(const i18n::Translations& translations,
                                         ::GridGrouping grouping, const base::Time& t) {
  const struct tm local = LocalCalendar(t);
  switch (grouping) {
    case GRID_GROUPING_WEEK:
      // %G is the year that belongs to %V: 30 December 2024 lies in week 1 of 2025, where the
      // calendar year would say 2024.
      return base::Sprintf("%s %d, %d", translations.GetTranslation("calendar_week_short"),
                           StrftimeNumber("%V", local), StrftimeNumber("%G", local));
    case GRID_GROUPING_DAY:
      return base::Sprintf("%s, %s", translations.FormatWeekday(local.tm_wday),
                           translations.FormatDate(t.Local()));
    default:
      return base::Sprintf("%s %d", translations.FormatMonth(local.tm_mon + 1),
                           local.tm_year + 1900);
  }
}

}  // namespace brendolax::viewmodels
