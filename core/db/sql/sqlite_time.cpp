#include "core/db/sql/sqlite_time.h"

#include <fmt/format.h>

#include "core/base/format.h"

namespace brendolax::db {

std::string FormatSqliteTime(const base::Time& t) {
  // RFC 3339 differs only in the date-time separator and in writing UTC as "Z".
  std::string text = t.FormatRFC3339();
  text[10] = ' ';
  if (text.back() == 'Z') text.replace(text.size() - 1, 1, "+00:00");
  return text;
}

base::Result<base::Time> ParseSqliteTime(std::string_view text) {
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
  auto parsed = base::Time::ParseRFC3339(rfc3339);
  if (!parsed) return base::Errorf("failed to parse sqlite time %q", text);
  return *parsed;
}

}  // namespace brendolax::db
