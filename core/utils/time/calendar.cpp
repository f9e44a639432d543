/*
 * Decides whether a date exists from the Gregorian leap rule and a table of month lengths.
 */
#include "core/utils/time/calendar.h"

namespace brendolax::utils {

// By the century rule 1900 is no leap year, but 2000 is.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsCalendarDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes the table.
  if (month < 1 || month > 12 || day < 1) return false;
  return day <= (month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1]);
}

}  // namespace brendolax::utils
