#include "core/db/grid_bucket.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include "core/base/stop.h"
#include "core/db/sql_error.h"
#include "core/db/sqlite_time.h"

namespace brendolax::db {

namespace {

// The ISO week belongs to the year of its Thursday: move to the Thursday of the date's
// week (weeks start on Monday) and count that year's weeks up to it.
std::string IsoWeek(const base::Time& local) {
  const int weekday = local.Civil().weekday == 0 ? 7 : local.Civil().weekday;
  const base::CivilTime thursday = local.Add(base::hours(24 * (4 - weekday))).Civil();
  return fmt::format("{:04}-W{:02}", thursday.year, (thursday.yearday - 1) / 7 + 1);
}

// Text or blob arguments only; NULL and numbers fail the statement.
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
    std::string_view time, grouping;
    if (!ArgumentText(argv[0], time) || !ArgumentText(argv[1], grouping)) {
      sqlite3_result_error(context, "argument must be BLOB or TEXT", -1);
      return;
    }
    auto bucket = GridBucket(time, grouping);
    if (!bucket) {
      sqlite3_result_error(context, bucket.error().Message().c_str(), -1);
      return;
    }
    sqlite3_result_text64(context, bucket->data(), bucket->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } catch (...) {
    sqlite3_result_error(context, base::DescribeCurrentException().c_str(), -1);
  }
}

}  // namespace

base::Result<std::string> GridBucket(std::string_view time, std::string_view grouping) {
  const base::Time local = BX_TRY(ParseSqliteTime(time)).Local();
  const base::CivilTime c = local.Civil();
  if (grouping == "day") return fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day);
  if (grouping == "week") return IsoWeek(local);
  return fmt::format("{:04}-{:02}", c.year, c.month);
}

base::Result<> RegisterGridBucket(sqlite3* db) {
  const int rc =
      sqlite3_create_function_v2(db, "bx_grid_bucket", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                 nullptr, &GridBucketFunction, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return SqliteFailure(db, rc);
  return base::Ok();
}

}  // namespace brendolax::db
