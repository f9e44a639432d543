// The query logger: the statement runner of the main database handle. It runs every
// generated statement on the pool and writes one record for it, with its duration, its
// text without the name line and its arguments: at WARN with the slow-query message past
// 100 whole milliseconds, at DEBUG otherwise. Statements inside transactions do not pass
// here and are not logged.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/db/sql/dbtx.h"
#include "core/db/sql/pool.h"

namespace brendolax::db {

inline constexpr std::string_view kSlowQueryMessage =
    "\U0001F5C3\uFE0F\u23F1\uFE0F\U0001F422SLOW\uFE0F QUERY";
inline constexpr std::string_view kQueryMessage = "\U0001F5C3\uFE0F\uFE0F";

class DbLogger : public DBTX {
 public:
  DbLogger(base::Logger logger, std::shared_ptr<Pool> db, base::Clock& clock = base::SystemClock())
      : logger_(std::move(logger)), db_(std::move(db)), clock_(clock) {}

 protected:
  // Logged also when the statement fails; the record carries no error, the caller gets it.
  base::Result<ExecResult> Exec(const base::Context& ctx, std::string_view query,
                                Args args) const override;
  // Not logged.
  base::Result<Stmt> Prepare(const base::Context& ctx, std::string_view query) const override;
  // The time covers starting the query, not reading its rows.
  base::Result<Rows> Query(const base::Context& ctx, std::string_view query,
                           Args args) const override;

 private:
  // Runs `run`, then logs `query` with the time it took.
  template <class Run>
  auto Logged(std::string_view query, Args args, Run run) const;

  base::Logger logger_;
  std::shared_ptr<Pool> db_;
  base::Clock& clock_;
};

// The text without its first line (the "-- name: " line of a generated statement), the
// remaining lines joined by one blank each.
std::string FormatQuery(std::string_view query);

void LogDbQuery(base::Clock& clock, base::SteadyTime start, const base::Logger& logger,
                std::string_view query, Args args);

}  // namespace brendolax::db
