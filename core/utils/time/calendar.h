// Calendar facts shared by the date readers.
#pragma once

namespace brendolax::utils {

bool IsLeapYear(int year);

// True when the day exists in that month of that year (proleptic Gregorian).
bool IsCalendarDate(int year, int month, int day);

}  // namespace brendolax::utils
