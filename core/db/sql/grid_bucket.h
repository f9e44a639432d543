// The time bucket of the timeline grid, and the SQL functions bx_grid_bucket(time,
// grouping) and bx_grid_dated(time) that every connection of the library knows.
//
// Buckets are taken in the process's local time zone. The function is registered as
// deterministic all the same: the zone does not change while the program runs. It runs
// once per row of every grid statement, so it reads the stored forms by hand and asks
// the zone through ZoneOffsetCache.
#pragma once

#include <string>
#include <string_view>

#include "core/base/error.h"

struct sqlite3;

namespace brendolax::db {

// "day": YYYY-MM-DD; "week": the ISO 8601 week-numbering year and week, "2025-W01";
// anything else ("month" included, matched case-sensitively): YYYY-MM. The time is a
// stored time (ParseSqliteTime) that the media sort key can hold
// (utils::IsWithinSortOrderRange); any other fails.
base::Result<std::string> GridBucket(std::string_view time, std::string_view grouping);

// In SQL a NULL time (a medium without a capture time) gives NULL, which the grid turns
// into a section of its own; so does a text that is not a stored time or a time outside
// the sort key's range. bx_grid_dated(time) is 1 exactly where bx_grid_bucket gives a key
// (in every grouping), else 0. Numbers and a grouping that is no text fail the statement.
base::Result<> RegisterGridBucket(sqlite3* db);

}  // namespace brendolax::db
