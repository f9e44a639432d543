/*
 * Times statements run on the pool and turns each into one log record. Exec and Query go through
 * Logged, which reads the clock, runs the statement and hands the start time to LogDbQuery. That
 * picks the level from the elapsed time and formats text and arguments only once the logger
 * accepts the level. Prepare goes straight to the pool.
 */
#include "core/db/sql/query_logger.h"

#include <chrono>

namespace brendolax::db {

// A final line break leaves an empty last piece, hence a trailing blank: "SELECT 1\n" after the
// name line gives "SELECT 1 ". A text without any line break gives nothing.
std::string FormatQuery(std::string_view query) {
  std::string out;
  bool first = true;
  size_t start = query.find('\n');
  while (start != std::string_view::npos) {
    const size_t end = query.find('\n', start + 1);
    if (!first) out += ' ';
    first = false;
    out += query.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
    start = end;
  }
  return out;
}

void LogDbQuery(base::Clock& clock, base::SteadyTime start, const base::Logger& logger,
                std::string_view query, Args args) {
  const base::Duration elapsed = clock.SteadyNow() - start;
  // The cast drops the fraction, so 100.9 ms counts as 100 and is not slow.
  const bool slow = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() > 100;
  const base::Level level = slow ? base::kLevelWarn : base::kLevelDebug;
  if (!logger.Enabled(level)) return;
  logger.Log(level, slow ? kSlowQueryMessage : kQueryMessage, "duration",
             base::FormatDuration(elapsed), "query", FormatQuery(query), "args", FormatArgs(args));
}

template <class Run>
auto DbLogger::Logged(std::string_view query, Args args, Run run) const {
  const base::SteadyTime start = clock_.SteadyNow();
  auto result = run();
  LogDbQuery(clock_, start, logger_, query, args);
  return result;
}

base::Result<ExecResult> DbLogger::Exec(const base::Context& ctx, std::string_view query,
                                        Args args) const {
  return Logged(query, args, [&] { return db_->ExecContext(ctx, query, args); });
}

base::Result<Stmt> DbLogger::Prepare(const base::Context& ctx, std::string_view query) const {
  return db_->PrepareContext(ctx, query);
}

base::Result<Rows> DbLogger::Query(const base::Context& ctx, std::string_view query,
                                   Args args) const {
  return Logged(query, args, [&] { return db_->QueryContext(ctx, query, args); });
}

}  // namespace brendolax::db
