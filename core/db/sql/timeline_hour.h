// The hour under which the timeline counts a medium (the timeline_hours table, kept by
// triggers on media), written in plain SQL: the triggers run on every connection that
// writes media, the sqlite3 shell and repair tools included, where none of the program's
// functions are registered.
//
// The hour comes from the sort key, which holds the capture second; SQLite's own reading
// of the stored time only confirms that the key is of that time. A medium without a time,
// or with one outside the sort key's range, is counted with the undated, as the grid
// places it. A medium whose key is not of its time (its time just written and its key not
// yet, a writer that knows nothing of keys) or whose time SQLite cannot read is counted
// as a stray: the grid then places it only by reading its time.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace brendolax::db {

// Hours are UTC, so the counts hold whatever the local zone; a local day, week or month is
// a run of whole hours wherever the zone's offset is one of whole hours.
inline constexpr int64_t kUndatedHour = std::numeric_limits<int64_t>::min();
inline constexpr int64_t kStrayHour = std::numeric_limits<int64_t>::max();

// The SQL expression of the Unix hour of a medium with stored time `ts` and sort key
// `sort_order` (column names or NEW./OLD. references), kUndatedHour or kStrayHour.
std::string TimelineHourSql(std::string_view ts, std::string_view sort_order);

// The same two values as SQL literals.
inline constexpr std::string_view kUndatedHourSql = "(-9223372036854775807 - 1)";
inline constexpr std::string_view kStrayHourSql = "9223372036854775807";

}  // namespace brendolax::db
