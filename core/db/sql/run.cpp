/*
 * Turns SQL text into work on one connection, in two shapes. For execution, the text is compiled
 * and run statement by statement, each taking the next slice of the arguments; for a query,
 * exactly one statement is compiled and bound, and stepping is left to the returned rows. Both
 * refuse to start on an ended context and hold an interrupt guard while statements may run.
 */
#include "core/db/sql/run.h"

#include <sqlite3.h>

#include "core/base/format.h"
#include "core/db/sql/interrupt.h"

namespace brendolax::db {

namespace {

// A failure while the context has ended is reported as the context's end: the statement
// was interrupted on its behalf.
base::Error Failure(const base::Context& ctx, base::Error err) {
  if (auto why = ctx.Err()) return *why;
  return err;
}

}  // namespace

base::Result<ExecResult> ExecOn(Connection& connection, const base::Context& ctx,
                                std::string_view query, Args args) {
  if (auto why = ctx.Err()) return *why;
  InterruptOnDone interrupt(ctx, connection.handle());
  ExecResult result;
  size_t used = 0;
  std::string_view rest = query;
  while (!rest.empty()) {
    // Prepare moves `rest` past the statement it compiled, so each round starts at the next one.
    auto statement = connection.Prepare(rest, &rest);
    if (!statement) return Failure(ctx, statement.error());
    // Nothing was compiled, as when only blanks or a comment remain.
    if (!*statement) break;
    const auto count = static_cast<size_t>(statement->ParameterCount());
    // With 3 arguments and two statements of 2 parameters each, the second finds 2 + 2 > 3 and
    // fails; the first has already run by then.
    if (used + count > args.size()) {
      return base::Errorf("sql: expected %d arguments, got %d", used + count, args.size());
    }
    BX_TRY(statement->Bind(args.subspan(used, count)));
    used += count;
    // Rows the statement yields are dropped; stepping goes on until it is done.
    for (;;) {
      auto row = statement->Step();
      if (!row) return Failure(ctx, row.error());
      if (!*row) break;
    }
    result.rows_affected = sqlite3_changes64(connection.handle());
    result.last_insert_id = sqlite3_last_insert_rowid(connection.handle());
  }
  if (used != args.size()) {
    return base::Errorf("sql: expected %d arguments, got %d", used, args.size());
  }
  return result;
}

base::Result<Rows> QueryOn(std::shared_ptr<Connection> connection, const base::Context& ctx,
                           std::string_view query, Args args) {
  if (auto why = ctx.Err()) return *why;
  std::string_view rest;
  auto statement = BX_TRY(connection->Prepare(query, &rest));
  if (!statement) return base::Errorf("sql: no statement in query %q", query);
  // The remainder is compiled only to learn whether it holds a statement, so trailing blanks or a
  // comment pass.
  if (!rest.empty()) {
    auto next = BX_TRY(connection->Prepare(rest, &rest));
    if (next) return base::Errorf("sql: a query runs one statement, found more in %q", query);
  }
  BX_TRY(statement.Bind(args));
  // Must be made before `connection` is moved away below; it moves into the rows because the
  // stepping happens there, after this function returns.
  InterruptOnDone interrupt(ctx, connection->handle());
  return Rows(std::move(connection), std::move(statement), std::move(interrupt), ctx);
}

base::Result<> CheckOn(Connection& connection, std::string_view query) {
  std::string_view rest;
  BX_TRY(connection.Prepare(query, &rest));
  return base::Ok();
}

}  // namespace brendolax::db
