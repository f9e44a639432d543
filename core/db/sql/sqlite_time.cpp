#include "core/db/sql/sqlite_time.h"

#include <fmt/format.h>

#include <cctype>

#include "core/base/format.h"

namespace brendolax::db {

namespace {

// The Gregorian calendar repeats every 400 years, which are exactly this many seconds: a
// year outside 0–9999 is written and read as the same date in 2000–2399, moved back.
constexpr int64_t kCycleSeconds = int64_t{146'097} * 86'400;
constexpr int kCycleBaseYear = 2000;

// How many 400-year cycles lie between `year` and 2000–2399 (negative before).
int64_t CyclesFromBase(int64_t year) {
  const int64_t span = year - kCycleBaseYear;
  return span >= 0 ? span / 400 : -((-span + 399) / 400);
}

std::string FormatFourDigitYear(const base::Time& t) {
  // RFC 3339 differs only in the date-time separator and in writing UTC as "Z".
  std::string text = t.FormatRFC3339();
  text[10] = ' ';
  if (text.back() == 'Z') text.replace(text.size() - 1, 1, "+00:00");
  return text;
}

base::Result<base::Time> ParseFourDigitYear(std::string_view text) {
  constexpr size_t kDateTime = 19;  // "2006-01-02 15:04:05"
  std::string rfc3339(text);
  if (text.size() >= kDateTime && text[10] == ' ') {
    rfc3339[10] = 'T';
    size_t zone = kDateTime;
    if (zone < text.size() && text[zone] == '.') {
      ++zone;
      while (zone < text.size() && text[zone] >= '0' && text[zone] <= '9') ++zone;
    }
    if (zone == text.size()) {
      rfc3339 += 'Z';  // no zone: UTC, as CURRENT_TIMESTAMP writes it
    } else if (text[zone] != '+' && text[zone] != '-') {
      rfc3339.clear();  // the blank-separated forms take only numeric offsets
    }
  }
  return base::Time::ParseRFC3339(rfc3339);
}

}  // namespace

std::string FormatSqliteTime(const base::Time& t) {
  // The text carries the offset only when it can be read back; otherwise it is UTC.
  const base::Time shown = base::IsRepresentableOffset(t.OffsetSeconds()) ? t : t.UTC();
  const int year = shown.Civil().year;
  if (year >= 0 && year <= 9999) return FormatFourDigitYear(shown);
  const int64_t cycles = CyclesFromBase(year);
  const base::Time moved = base::Time::FromUnix(shown.Unix() - cycles * kCycleSeconds,
                                                shown.Nanosecond(), shown.OffsetSeconds());
  const std::string text = FormatFourDigitYear(moved);
  return (year < 0 ? fmt::format("-{:04}", -int64_t{year}) : fmt::format("{}", year)) +
         text.substr(4);
}

base::Result<base::Time> ParseSqliteTime(std::string_view text) {
  const auto fail = [&] { return base::Errorf("failed to parse sqlite time %q", text); };
  // A year outside 0–9999: a sign or a fifth digit before the first dash.
  const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  size_t digits = sign;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  if (sign == 0 && digits <= 4) {
    auto parsed = ParseFourDigitYear(text);
    if (!parsed) return fail();
    return *parsed;
  }
  constexpr size_t kMaxYearDigits = 9;
  if (digits - sign < 4 || digits - sign > kMaxYearDigits) return fail();
  int64_t year = 0;
  for (size_t i = sign; i < digits; ++i) year = year * 10 + (text[i] - '0');
  if (sign) year = -year;
  const int64_t cycles = CyclesFromBase(year);
  const std::string moved =
      fmt::format("{:04}", year - cycles * 400) + std::string(text.substr(digits));
  auto parsed = ParseFourDigitYear(moved);
  if (!parsed) return fail();
  return base::Time::FromUnix(parsed->Unix() + cycles * kCycleSeconds, parsed->Nanosecond(),
                              parsed->OffsetSeconds());
}

}  // namespace brendolax::db
