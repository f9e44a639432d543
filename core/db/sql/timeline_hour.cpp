#include "core/db/sql/timeline_hour.h"

#include <fmt/format.h>

namespace brendolax::db {

std::string TimelineHourSql(std::string_view ts, std::string_view sort_order) {
  // The second is read without the fraction and the offset is applied here: SQLite rounds
  // a fraction to the millisecond, which can carry into the next second where the sort key
  // rounds down, and it refuses offsets beyond 14 hours, which the program reads. So
  // every time the program reads, SQLite reads too, as the same second; one it cannot read
  // the grid does not read either and shows with the undated.
  const std::string zone = fmt::format("ltrim(substr({}, 20), '.0123456789')", ts);
  const std::string unix_seconds = fmt::format(
      "(CAST(strftime('%s', substr({ts}, 1, 19)) AS INTEGER) - CASE"
      " WHEN {zone} IN ('', 'Z') THEN 0"
      " WHEN {zone} GLOB '[+-][0-9][0-9]:[0-9][0-9]' THEN"
      " (substr({zone}, 2, 2) * 3600 + substr({zone}, 5, 2) * 60)"
      " * (CASE substr({zone}, 1, 1) WHEN '-' THEN -1 ELSE 1 END) END)",
      fmt::arg("ts", ts), fmt::arg("zone", zone));
  // The key's seconds count from 1900, 2208988800 after the Unix epoch; 8589934800, a
  // whole number of hours not below 2^33, makes every second of the key's range positive
  // before the division, which rounds toward zero. 2999701 is 8589934800 / 3600 + 613608,
  // the Unix hour of 1900.
  return fmt::format(
      "(CASE WHEN {unix} + 2208988800 = {key} >> 30"
      " THEN (({key} >> 30) + 8589934800) / 3600 - 2999701"
      " WHEN {unix} + 2208988800 BETWEEN -8589934592 AND 8589934591 THEN {stray}"
      " ELSE {undated} END)",
      fmt::arg("key", sort_order), fmt::arg("unix", unix_seconds),
      fmt::arg("undated", kUndatedHourSql), fmt::arg("stray", kStrayHourSql));
}

}  // namespace brendolax::db
