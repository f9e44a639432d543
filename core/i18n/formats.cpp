// The date, time, number and size formats of Translations.
#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "core/base/format.h"
#include "core/base/stop.h"
#include "core/i18n/translations.h"
#include "core/utils/number/byte_size.h"

namespace brendolax::i18n {

namespace {

// Stops with the parser's own message, so the callers below get a valid time or do not continue.
base::Time ParseOrStop(std::string_view text) {
  auto parsed = base::Time::ParseRFC3339(text);
  if (!parsed) base::StopProgram(parsed.error().Message());
  return *parsed;
}

}  // namespace

std::string Translations::FormatBytes(int64_t size) const { return utils::FormatBytes(size); }

std::string Translations::FormatWeekday(int weekday) const {
  if (weekday < 0 || weekday > 6) base::StopProgram("invalid day");
  // The key carries the number as it is: 6 reads "Weekday6".
  return GetTranslation(base::Sprintf("Weekday%d", weekday));
}

std::string Translations::FormatMonth(int month) const {
  if (month < 1 || month > 12) base::StopProgram("invalid month");
  // The keys count from zero while months count from one, so March (3) reads "Month2".
  return GetTranslation(base::Sprintf("Month%d", month - 1));
}

std::string Translations::FormatNumber(int64_t n) const {
  // Through the unsigned magnitude so that the smallest int64 has one too.
  const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  const std::string digits = std::to_string(magnitude);
  std::string out = n < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // 1234567 gets one at index 1 (six left) and at index 4 (three left). Index 0 is skipped so
    // that 999 gets none in front.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string Translations::FormatDate(const base::Time& t) const {
  const base::CivilTime c = t.Civil();
  return fmt::format("{:02}.{:02}.{:04}", c.day, c.month, c.year);
}

// The layout follows the language but the month name follows the chosen tables: "fr" gives "2.
// January 2026", since its texts come from English.
std::string Translations::FormatLongDate(const base::Time& t) const {
  const base::CivilTime c = t.Civil();
  const std::string month = FormatMonth(c.month);
  if (GetLanguage() == "en") return base::Sprintf("%s %d, %d", month, c.day, c.year);
  return base::Sprintf("%d. %s %d", c.day, month, c.year);
}

std::string Translations::FormatTime(const base::Time& t) const {
  const base::CivilTime c = t.Civil();
  if (GetLanguage() != "en") return fmt::format("{:02}:{:02}:{:02}", c.hour, c.minute, c.second);
  // Hours 0 and 12 both leave remainder 0 and show as 12, told apart by AM and PM; 14 becomes 02
  // PM.
  const int hour12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
  return fmt::format("{:02}:{:02}:{:02} {}", hour12, c.minute, c.second, c.hour < 12 ? "AM" : "PM");
}

std::string Translations::FormatDateFromRFC3339(std::string_view text) const {
  return FormatDate(ParseOrStop(text));
}

std::string Translations::FormatTimeFromRFC3339(std::string_view text) const {
  return FormatTime(ParseOrStop(text));
}

std::string Translations::FormatDuration(base::Duration d) const { return base::FormatDuration(d); }

}  // namespace brendolax::i18n
