/*
 * Turns the outcome of one grid query into a single log record. The level is settled first, and if
 * the logger has it switched off, the call ends before any attribute is built.
 */
#include "core/viewmodels/grid/grid_query_log.h"

#include "core/utils/run/timing.h"
#include "core/viewmodels/grid/grid_filters.h"

namespace brendolax::viewmodels {

void LogGridQuery(const base::Logger& logger, std::string_view name, const db::GridContext& grid,
                  std::string_view grouping, base::Duration duration, base::AttrList extra,
                  base::AttrList result_attrs, const base::Error* err) {
  // Compared in full: 200.4 ms is slow, though it is 200 in whole milliseconds.
  const bool slow = duration > base::milliseconds(utils::kSlowOperationMillis);
  // A failure outranks slowness, so a slow query that failed is logged as an error.
  const base::Level level = err ? base::kLevelError : slow ? base::kLevelWarn : base::kLevelDebug;
  if (!logger.Enabled(level)) return;
  base::AttrList attrs =
      base::Attrs("name", name, "duration", duration, "query", TrimQuery(grid.query),
                  "collection_id", grid.collection_id, "grouping", grouping);
  // Fixes the order of the line: the common attributes, the caller's, the result's, and the error
  // last.
  for (auto& list : {&extra, &result_attrs}) {
    for (auto& attr : *list) attrs.push_back(std::move(attr));
  }
  if (err) attrs.push_back({"err", *err});
  const std::string_view message = err    ? "grid query failed"
                                   : slow ? "grid query finished slowly"
                                          : "grid query finished";
  // The record goes straight to the handler, so the level check above is the one made here.
  logger.handler()->Handle(
      base::Record{base::Time::Now(), level, std::string(message), std::move(attrs)});
}

}  // namespace brendolax::viewmodels
