/*
 * Evaluates the SQL of TimelineHourSql on a bare in-memory SQLite connection and compares the
 * result with an expected hour. Each case pairs a stored time with a sort key. Where the two agree
 * within the key's range, the expected hour comes from UnixHour, computed in C++ independently of
 * the SQL; otherwise it is the undated or the stray hour.
 */
#include "core/db/sql/timeline_hour.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>

#include "core/base/time.h"
#include "core/db/sql/sqlite_time.h"
#include "core/utils/number/sort_order.h"

namespace brendolax::db {
namespace {

// The hour of `ts` and `sort_order` as a connection without any of the program's
// functions computes it.
int64_t PlainHour(const std::optional<std::string>& ts, int64_t sort_order) {
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
  // The numbered parameters recur throughout the expression, so one binding of each serves every
  // place it is used.
  const std::string sql = "SELECT " + TimelineHourSql("?1", "?2");
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db.get());
  // A missing time leaves ?1 unbound, which SQLite reads as NULL. With a null destructor SQLite
  // does not copy the text, so ts must outlive the statement, which is finalized before returning.
  if (ts) sqlite3_bind_text(statement, 1, ts->data(), static_cast<int>(ts->size()), nullptr);
  sqlite3_bind_int64(statement, 2, sort_order);
  EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW) << sqlite3_errmsg(db.get());
  const int64_t hour = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return hour;
}

// Rounds down where the division truncates toward zero: -1 gives 0 - 1 = -1, while -3600 divides
// evenly and gives -1 without the correction.
int64_t UnixHour(const base::Time& t) {
  const int64_t s = t.Unix();
  return s / 3600 - (s % 3600 < 0 ? 1 : 0);
}

// The first and last seconds the sort key holds.
const base::Time kFirstKeySecond = base::Time::FromUnix(-(int64_t{1} << 33) - 2'208'988'800);
// 2^33 - 1 seconds after 1900 is 6380945791 in Unix time; one second more would leave the key's
// range.
const base::Time kLastKeySecond = base::Time::FromUnix((int64_t{1} << 33) - 1 - 2'208'988'800);

TEST(TimelineHourTest, HourOfTheSortKeyWhereTheStoredTimeHoldsIt) {
  // This is 05:59:59.9999 UTC: rounding to the millisecond would carry into 06:00:00 and so into
  // the next hour.
  const base::Time at = base::Time::FromCivil(2024, 3, 5, 14, 59, 59, 999'900'000, 9 * 3600);
  const base::Time far_east = base::Time::FromCivil(2024, 3, 5, 20, 10, 0, 0, 15 * 3600);
  const base::Time old = base::Time::FromCivil(1850, 6, 1, 12, 30, 0, 0, 0);
  const struct {
    const char* name;
    std::optional<std::string> ts;
    int64_t sort_order;
    int64_t want;
  } cases[] = {
      {"the stored form, a fraction SQLite would round up", FormatSqliteTime(at),
       utils::CalculateOrder(at, 7), UnixHour(at)},
      {"RFC 3339", "2024-03-05T05:59:59.9999Z", utils::CalculateOrder(at, 7), UnixHour(at)},
      {"no zone, as CURRENT_TIMESTAMP writes", "2024-03-05 05:59:59", utils::CalculateOrder(at, 7),
       UnixHour(at)},
      {"an offset SQLite refuses", FormatSqliteTime(far_east), utils::CalculateOrder(far_east, 7),
       UnixHour(far_east)},
      {"before 1970", FormatSqliteTime(old), utils::CalculateOrder(old, 3), UnixHour(old)},
      {"the key's first second", FormatSqliteTime(kFirstKeySecond),
       utils::CalculateOrder(kFirstKeySecond, 1), UnixHour(kFirstKeySecond)},
      {"the key's last second", FormatSqliteTime(kLastKeySecond),
       utils::CalculateOrder(kLastKeySecond, 1), UnixHour(kLastKeySecond)},
      {"no time", std::nullopt, 0, kUndatedHour},
      {"no time, a key of one", std::nullopt, utils::CalculateOrder(at, 7), kUndatedHour},
      {"a camera's zero date before the key's range", "1601-01-01 00:00:00+00:00",
       utils::CalculateOrder(base::Time::FromCivil(1601, 1, 1, 0, 0, 0, 0, 0), 2), kUndatedHour},
      {"after the key's range", "2200-01-01 00:00:00+00:00",
       utils::CalculateOrder(base::Time::FromCivil(2200, 1, 1, 0, 0, 0, 0, 0), 2), kUndatedHour},
      {"a time without its key yet", FormatSqliteTime(at), 0, kStrayHour},
      {"a key of another time", FormatSqliteTime(at), utils::CalculateOrder(old, 7), kStrayHour},
      {"a time that does not read, as the grid finds it", "not a time",
       utils::CalculateOrder(at, 7), kUndatedHour},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlainHour(c.ts, c.sort_order), c.want) << c.name;
  }
}

}  // namespace
}  // namespace brendolax::db
