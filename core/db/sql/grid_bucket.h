// The time bucket of the timeline grid, and the SQL functions bx_grid_bucket(time,
// grouping) and bx_grid_dated(time) that every connection of the library knows.
//
// Buckets are taken in the process's local time zone. The function is registered as
// deterministic all the same: the zone does not change while the program runs. It runs
// once per row of every grid statement, so it reads the stored forms by hand and asks
// the zone through ZoneOffsetCache.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/base/time.h"

struct sqlite3;

namespace brendolax::db {

// "day": YYYY-MM-DD; "week": the ISO 8601 week-numbering year and week, "2025-W01";
// anything else ("month" included, matched case-sensitively): YYYY-MM. The time is a
// stored time (ParseSqliteTime) that the media sort key can hold
// (utils::IsWithinSortOrderRange); any other fails.
base::Result<std::string> GridBucket(std::string_view time, std::string_view grouping);

// The keys of many times in one grouping, each as GridBucket gives it, for a caller that
// buckets a whole grid itself: the calendar is worked out once per local day, and a text
// of the same date and zone as the one before is read by its time of day alone.
class GridBucketer {
 public:
  explicit GridBucketer(std::string_view grouping);

  // The key of `time`, valid until the next call; nothing where GridBucket fails.
  std::optional<std::string_view> Key(std::string_view time);
  // The key of a Unix second that the sort key can hold, valid until the next call.
  std::string_view KeyAt(int64_t unix_seconds);

 private:
  static constexpr int64_t kNoDay = INT64_MIN;

  // The Unix second of `time` when it is the text last remembered but for its time of
  // day (a valid one).
  std::optional<int64_t> SecondsOnTheDayBefore(std::string_view time) const;
  // Keeps the date and zone of `time`, read in full as `t`, for the texts after it.
  void RememberDay(std::string_view time, const base::Time& t);

  std::string grouping_;
  int64_t day_ = kNoDay;  // the local day of the key held
  char key_[10] = {};     // the longest key: "YYYY-MM-DD"
  size_t size_ = 0;
  // The text last read in full and the Unix second of its midnight (in its own zone);
  // kNoDay when there is none to compare with.
  std::string day_text_;
  int64_t day_start_ = kNoDay;
};

// In SQL a NULL time (a medium without a capture time) gives NULL, which the grid turns
// into a section of its own; so does a text that is not a stored time or a time outside
// the sort key's range. bx_grid_dated(time) is 1 exactly where bx_grid_bucket gives a key
// (in every grouping), else 0. Numbers and a grouping that is no text fail the statement.
// Registers the grid's sections too (RegisterGridSections).
base::Result<> RegisterGridBucket(sqlite3* db);

}  // namespace brendolax::db
