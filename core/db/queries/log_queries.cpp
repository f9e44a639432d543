/*
 * Adds, reads and deletes stored log entries. Each LogQueries method passes Runner() and its
 * arguments to the constant of the same name, so a call joins a transaction when the runner is
 * one.
 */
#include "core/db/queries/log_queries.h"

namespace brendolax::db {

namespace {

// Values bind by position, so Fields() of InsertLogParams must keep the order ts, level, message,
// attributes.
constexpr query::Exec<InsertLogParams> kInsertLog{
    "-- name: InsertLog :exec\n"
    "INSERT INTO log(ts, level, message, attributes) VALUES (?,?,?,?)\n"};
// The level bound is inclusive. Entries with the same ts come in no fixed order.
constexpr query::Many<Log, int64_t> kGetLogs{
    "-- name: GetLogs :many\n"
    "SELECT ts, level, message, attributes FROM log WHERE level >= ? ORDER BY TS DESC\n"};
// The comparison is strict: with a cut-off of 300, entries at 100 and 200 go and one at 300 stays.
constexpr query::Exec<int64_t> kCleanUpLogs{
    "-- name: CleanUpLogs :exec\n"
    "DELETE FROM log WHERE ts < ?\n"};
constexpr query::Exec<> kClearLogs{
    "-- name: ClearLogs :exec\n"
    "DELETE FROM log\n"};

}  // namespace

base::Result<> LogQueries::InsertLog(const base::Context& ctx, const InsertLogParams& arg) const {
  return kInsertLog(Runner(), ctx, arg);
}
base::Result<std::vector<Log>> LogQueries::GetLogs(const base::Context& ctx,
                                                   int64_t min_level) const {
  return kGetLogs(Runner(), ctx, min_level);
}
base::Result<> LogQueries::CleanUpLogs(const base::Context& ctx, int64_t before) const {
  return kCleanUpLogs(Runner(), ctx, before);
}
base::Result<> LogQueries::ClearLogs(const base::Context& ctx) const {
  return kClearLogs(Runner(), ctx);
}

}  // namespace brendolax::db
