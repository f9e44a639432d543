#include "core/db/sql/grid_bucket.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <tuple>

#include "core/base/format.h"
#include "core/base/stop.h"
#include "core/base/time.h"
#include "core/db/sql/grid_sections.h"
#include "core/db/sql/sql_error.h"
#include "core/db/sql/sqlite_time.h"
#include "core/db/sql/zone_offset_cache.h"
#include "core/utils/number/sort_order.h"

namespace brendolax::db {

namespace {

// The longest key: "YYYY-MM-DD".
constexpr size_t kKeySize = 10;

bool Digits(std::string_view s, size_t at, size_t n, int& out) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The common stored forms, "2006-01-02 15:04:05[.f][±07:00]" and RFC 3339 with "T" and
// "Z" or an offset, read without allocating. Nothing for anything else, which the full
// reader then decides on, so both accept and reject the same texts.
std::optional<base::Time> ReadStoredTime(std::string_view s) {
  int y, mo, d, h, mi, sec;
  if (s.size() < 19 || s[4] != '-' || s[7] != '-' || s[13] != ':' || s[16] != ':') return {};
  if (!Digits(s, 0, 4, y) || !Digits(s, 5, 2, mo) || !Digits(s, 8, 2, d) || !Digits(s, 11, 2, h) ||
      !Digits(s, 14, 2, mi) || !Digits(s, 17, 2, sec)) {
    return {};
  }
  const bool rfc3339 = s[10] == 'T';
  if (!rfc3339 && s[10] != ' ') return {};
  if (mo < 1 || mo > 12 || d < 1 || d > DaysIn(y, mo) || h > 23 || mi > 59 || sec > 59) return {};
  size_t at = 19;
  int nanos = 0;
  if (at < s.size() && s[at] == '.') {
    const size_t start = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      if (at - start == 9) return {};
      nanos = nanos * 10 + (s[at] - '0');
      ++at;
    }
    if (at == start) return {};
    for (size_t n = at - start; n < 9; ++n) nanos *= 10;
  }
  int offset = 0;
  if (at == s.size()) {
    if (rfc3339) return {};  // RFC 3339 always names its zone
  } else if (rfc3339 && s[at] == 'Z' && at + 1 == s.size()) {
  } else if ((s[at] == '+' || s[at] == '-') && at + 6 == s.size() && s[at + 3] == ':') {
    int oh, om;
    if (!Digits(s, at + 1, 2, oh) || !Digits(s, at + 4, 2, om) || oh > 23 || om > 59) return {};
    offset = (oh * 3600 + om * 60) * (s[at] == '-' ? -1 : 1);
  } else {
    return {};
  }
  return base::Time::FromCivil(y, mo, d, h, mi, sec, nanos, offset);
}

void Put(char*& out, int value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out += width;
}

// The capture time the grid places a medium by: the stored time, when it reads and the
// sort key holds it. Beyond the key's range keys stop telling times apart, so such a
// medium cannot be placed among the dated ones by its key.
base::Result<base::Time> GridTime(std::string_view time) {
  std::optional<base::Time> parsed = ReadStoredTime(time);
  if (!parsed) parsed = BX_TRY(ParseSqliteTime(time));
  if (!utils::IsWithinSortOrderRange(*parsed)) {
    return base::Errorf("capture time %s outside the sort key's range", time);
  }
  return *parsed;
}

// Writes the key of the date of `local` (a time in the local offset) into `out` and
// returns its length. Within the sort key's range every year has four digits.
size_t KeyOfDate(const base::Time& local, std::string_view grouping, char (&out)[kKeySize]) {
  base::CivilTime c = local.Civil();
  char* p = out;
  if (grouping == "week") {
    // The ISO week belongs to the year of its Thursday: move to the Thursday of the
    // date's week (weeks start on Monday) and count that year's weeks up to it.
    const int weekday = c.weekday == 0 ? 7 : c.weekday;
    c = local.Add(base::hours(24 * (4 - weekday))).Civil();
    Put(p, c.year, 4);
    *p++ = '-';
    *p++ = 'W';
    Put(p, (c.yearday - 1) / 7 + 1, 2);
    return static_cast<size_t>(p - out);
  }
  Put(p, c.year, 4);
  *p++ = '-';
  Put(p, c.month, 2);
  if (grouping == "day") {
    *p++ = '-';
    Put(p, c.day, 2);
  }
  return static_cast<size_t>(p - out);
}

base::Result<size_t> BucketKey(std::string_view time, std::string_view grouping,
                               char (&out)[kKeySize]) {
  const base::Time parsed = BX_TRY(GridTime(time));
  return KeyOfDate(parsed.In(CachedLocalOffsetAt(parsed.Unix())), grouping, out);
}

// Text or blob arguments only; numbers fail the statement.
bool ArgumentText(sqlite3_value* value, std::string_view& out) {
  const int type = sqlite3_value_type(value);
  if (type != SQLITE_TEXT && type != SQLITE_BLOB) return false;
  const void* data = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value))
                                         : sqlite3_value_blob(value);
  out = std::string_view(static_cast<const char*>(data ? data : ""),
                         static_cast<size_t>(sqlite3_value_bytes(value)));
  return true;
}

void GridBucketFunction(sqlite3_context* context, int, sqlite3_value** argv) noexcept {
  // No exception may unwind into SQLite.
  try {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
      sqlite3_result_null(context);
      return;
    }
    std::string_view time, grouping;
    if (!ArgumentText(argv[0], time) || !ArgumentText(argv[1], grouping)) {
      sqlite3_result_error(context, "argument must be BLOB or TEXT", -1);
      return;
    }
    char key[kKeySize];
    auto size = BucketKey(time, grouping, key);
    if (!size) {
      // A text that is no time, or a time the sort key cannot hold, reads as a medium
      // without a capture time: one damaged row must not fail the whole grid.
      sqlite3_result_null(context);
      return;
    }
    sqlite3_result_text(context, key, static_cast<int>(*size), SQLITE_TRANSIENT);
  } catch (...) {
    sqlite3_result_error(context, base::DescribeCurrentException().c_str(), -1);
  }
}

void GridDatedFunction(sqlite3_context* context, int, sqlite3_value** argv) noexcept {
  try {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
      sqlite3_result_int(context, 0);
      return;
    }
    std::string_view time;
    if (!ArgumentText(argv[0], time)) {
      sqlite3_result_error(context, "argument must be BLOB or TEXT", -1);
      return;
    }
    sqlite3_result_int(context, GridTime(time).has_value() ? 1 : 0);
  } catch (...) {
    sqlite3_result_error(context, base::DescribeCurrentException().c_str(), -1);
  }
}

}  // namespace

base::Result<std::string> GridBucket(std::string_view time, std::string_view grouping) {
  char key[kKeySize];
  const size_t size = BX_TRY(BucketKey(time, grouping, key));
  return std::string(key, size);
}

GridBucketer::GridBucketer(std::string_view grouping) : grouping_(grouping) {}

namespace {

// The two digits at `p` as a number, or -1.
int ClockDigits(const char* p) {
  const unsigned tens = static_cast<unsigned char>(p[0]) - '0';
  const unsigned ones = static_cast<unsigned char>(p[1]) - '0';
  return tens < 10 && ones < 10 ? static_cast<int>(tens * 10 + ones) : -1;
}

bool SameTextBytes(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<int64_t> GridBucketer::SecondsOnTheDayBefore(std::string_view time) const {
  // Remembered texts have 19 bytes or more.
  const char* t = time.data();
  if (day_start_ == kNoDay || time.size() != day_text_.size() ||
      !SameTextBytes(t, day_text_.data(), 11) ||
      !SameTextBytes(t + 19, day_text_.data() + 19, time.size() - 19) || t[13] != ':' ||
      t[16] != ':') {
    return std::nullopt;
  }
  const int h = ClockDigits(t + 11), mi = ClockDigits(t + 14), sec = ClockDigits(t + 17);
  if (h < 0 || mi < 0 || sec < 0 || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  return day_start_ + h * 3600 + mi * 60 + sec;
}

void GridBucketer::RememberDay(std::string_view time, const base::Time& t) {
  day_start_ = kNoDay;
  int h, mi, sec;
  if (!Digits(time, 11, 2, h) || !Digits(time, 14, 2, mi) || !Digits(time, 17, 2, sec)) return;
  const int64_t start = t.Unix() - (h * 3600 + mi * 60 + sec);
  // Every time of a day well inside the sort key's range is inside it too.
  if (!utils::IsWithinSortOrderRange(base::Time::FromUnix(start - 86400)) ||
      !utils::IsWithinSortOrderRange(base::Time::FromUnix(start + 2 * 86400))) {
    return;
  }
  day_text_.assign(time);
  day_start_ = start;
}

std::optional<std::string_view> GridBucketer::Key(std::string_view time) {
  // A text of the same date and zone as the one read in full before differs in its time
  // of day only: its hours, minutes and seconds are all that is left to read.
  std::optional<int64_t> seconds = SecondsOnTheDayBefore(time);
  if (!seconds) {
    if (const std::optional<base::Time> stored = ReadStoredTime(time);
        stored && utils::IsWithinSortOrderRange(*stored)) {
      RememberDay(time, *stored);
      seconds = stored->Unix();
    } else {
      const base::Result<base::Time> parsed = GridTime(time);
      if (!parsed) return std::nullopt;
      seconds = parsed->Unix();
    }
  }
  return KeyAt(*seconds);
}

std::string_view GridBucketer::KeyAt(int64_t unix_seconds) {
  const int offset = CachedLocalOffsetAt(unix_seconds);
  // The key is the local date's: the calendar is asked once per day.
  const int64_t local_seconds = unix_seconds + offset;
  const int64_t day = local_seconds / 86400 - (local_seconds % 86400 < 0 ? 1 : 0);
  if (day != day_) {
    day_ = day;
    size_ = KeyOfDate(base::Time::FromUnix(unix_seconds, 0, offset), grouping_, key_);
  }
  return std::string_view(key_, size_);
}

base::Result<> RegisterGridBucket(sqlite3* db) {
  for (const auto& [name, args, function] : {std::tuple{"bx_grid_bucket", 2, &GridBucketFunction},
                                             std::tuple{"bx_grid_dated", 1, &GridDatedFunction}}) {
    const int rc = sqlite3_create_function_v2(db, name, args, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                              nullptr, function, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return SqliteFailure(db, rc);
  }
  return RegisterGridSections(db);
}

}  // namespace brendolax::db
