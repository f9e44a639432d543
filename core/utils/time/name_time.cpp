/*
 * Finds a date and time in a file name by running regular expressions over it in a fixed order and
 * returning the first match that passes a range and calendar check. The named groups of a match
 * become plain numbers, two-digit years are given a century, and the result is built at offset
 * zero. A match that fails the check does not end the search, which goes on with the next
 * expression.
 */
#include "core/utils/time/name_time.h"

#include <re2/re2.h>

#include <array>
#include <charconv>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/utils/time/calendar.h"

namespace brendolax::utils {

namespace {

struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minutes = 0, seconds = 0;
};

enum class YearDigits { kFour, kTwo };

struct NamePattern {
  const char* regex;
  YearDigits year;
};

// In the order they are tried.
constexpr std::array<NamePattern, 3> kPatterns = {{
    {R"((?P<year>\d\d\d\d)[-_]?(?P<month>\d\d)[-_]?(?P<day>\d\d)[-_\s]?(?P<hour>\d\d)[-_]?(?P<minutes>\d\d)[-_]?(?P<seconds>\d\d))",
     YearDigits::kFour},
    {R"((?P<year>\d\d\d\d)[-_]?(?P<month>\d\d)[-_]?(?P<day>\d\d)(?:[-_][A-Z]|\.jpg|\.png|\.mp4|\.mov))",
     YearDigits::kFour},
    {R"((?P<day>\d\d)\.(?P<month>\d\d)\.(?P<year>\d\d)[-_\s]*(?:um|at)?[-_\s]*(?P<hour>\d\d)\.(?P<minutes>\d\d)(?:\.(?P<seconds>\d\d))?)",
     YearDigits::kTwo},
}};

// The compiled patterns, built once for the process.
const std::array<std::unique_ptr<RE2>, 3>& Compiled() {
  // Initialised once even when threads race for it, and never freed, so a call during process exit
  // still finds the patterns.
  static const auto* compiled = [] {
    auto* out = new std::array<std::unique_ptr<RE2>, 3>;
    for (size_t i = 0; i < kPatterns.size(); ++i) {
      (*out)[i] = std::make_unique<RE2>(kPatterns[i].regex);
    }
    return out;
  }();
  return *compiled;
}

int ToInt(re2::StringPiece digits) {
  int v = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return v;  // an absent group counts as 0
}

std::optional<Fields> Match(const RE2& re, std::string_view name) {
  // Group 0 is the whole match, so one slot more than the number of groups is needed.
  const int n = re.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> groups(static_cast<size_t>(n));
  if (!re.Match(re2::StringPiece(name.data(), name.size()), 0, name.size(), RE2::UNANCHORED,
                groups.data(), n)) {
    return std::nullopt;
  }
  const std::map<std::string, int>& names = re.NamedCapturingGroups();
  // A pattern without a group of that name, such as the date-only one without an hour, gives 0.
  const auto field = [&](const char* key) {
    const auto it = names.find(key);
    return it == names.end() ? 0 : ToInt(groups[static_cast<size_t>(it->second)]);
  };
  return Fields{field("year"), field("month"),   field("day"),
                field("hour"), field("minutes"), field("seconds")};
}

bool Valid(const Fields& f) {
  return f.year >= 1901 && f.year <= 2099 && IsCalendarDate(f.year, f.month, f.day) &&
         f.hour >= 0 && f.hour <= 23 && f.minutes >= 0 && f.minutes <= 59 && f.seconds >= 0 &&
         f.seconds <= 59;
}

}  // namespace

std::optional<base::Time> ExtractTimeFromName(std::string_view name) {
  for (size_t i = 0; i < kPatterns.size(); ++i) {
    std::optional<Fields> f = Match(*Compiled()[i], name);
    if (!f) continue;
    // Years 50 to 99 become 1950 to 1999, and 0 to 49 become 2000 to 2049. This must come before
    // Valid, which refuses any year below 1901.
    if (kPatterns[i].year == YearDigits::kTwo) f->year += f->year >= 50 ? 1900 : 2000;
    if (Valid(*f)) {
      return base::Time::FromCivil(f->year, f->month, f->day, f->hour, f->minutes, f->seconds, 0,
                                   0);
    }
  }
  return std::nullopt;
}

}  // namespace brendolax::utils
