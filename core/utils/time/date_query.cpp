#include "core/utils/time/date_query.h"

#include <fmt/format.h>

#include <optional>

#include "core/utils/time/calendar.h"

namespace brendolax::utils {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a number of one or two digits (two when the second character is a digit).
std::optional<int> TakeShortNumber(std::string_view& s) {
  if (s.empty() || !IsDigit(s[0])) return std::nullopt;
  int n = s[0] - '0';
  size_t used = 1;
  if (s.size() > 1 && IsDigit(s[1])) n = n * 10 + (s[1] - '0'), used = 2;
  s.remove_prefix(used);
  return n;
}

std::optional<int> TakeYear(std::string_view& s) {
  if (s.size() < 4) return std::nullopt;
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    if (!IsDigit(s[i])) return std::nullopt;
    n = n * 10 + (s[i] - '0');
  }
  s.remove_prefix(4);
  return n;
}

bool TakePoint(std::string_view& s) {
  if (s.empty() || s[0] != '.') return false;
  s.remove_prefix(1);
  return true;
}

// The layouts in the order they are tried: with year, with trailing point, bare.
enum class Layout { kDayMonthYear, kDayMonthPoint, kDayMonth };

std::optional<std::string> ReadAs(Layout layout, std::string_view s) {
  const auto day = TakeShortNumber(s);
  if (!day || !TakePoint(s)) return std::nullopt;
  const auto month = TakeShortNumber(s);
  if (!month) return std::nullopt;
  // A date without a year is read in a leap year, so that 29 February exists.
  std::optional<int> year = 2000;
  if (layout != Layout::kDayMonth && !TakePoint(s)) return std::nullopt;
  if (layout == Layout::kDayMonthYear) year = TakeYear(s);
  if (!year || !s.empty() || !IsCalendarDate(*year, *month, *day)) return std::nullopt;
  if (layout == Layout::kDayMonthYear) return fmt::format("{:02}.{:02}.{:04}", *day, *month, *year);
  return fmt::format("{:02}.{:02}.", *day, *month);
}

}  // namespace

std::string NormalizeDateQuery(std::string_view query) {
  for (const Layout layout : {Layout::kDayMonthYear, Layout::kDayMonthPoint, Layout::kDayMonth}) {
    if (auto normal = ReadAs(layout, query)) return *std::move(normal);
  }
  return std::string(query);
}

}  // namespace brendolax::utils
