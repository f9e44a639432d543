/*
 * Keeps a transaction on one connection from BEGIN to its end and guards each statement in
 * between. Two states decide what is allowed: the connection pointer, null once the transaction
 * has ended here, and SQLite's autocommit flag, which is on again if SQLite ended the transaction
 * itself. Statements check both before they are handed to the shared functions that run them.
 */
#include "core/db/sql/sql_tx.h"

#include <sqlite3.h>

#include "core/db/sql/run.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {

base::Result<std::shared_ptr<SqlTx>> SqlTx::Begin(std::shared_ptr<Connection> connection,
                                                  TxMode mode) {
  const char* begin = mode == TxMode::kImmediate ? "BEGIN IMMEDIATE" : "BEGIN";
  // If BEGIN fails, no transaction object is made and there is nothing to roll back.
  BX_TRY(ExecOn(*connection, base::Context::Background(), begin, {}));
  return std::shared_ptr<SqlTx>(new SqlTx(std::move(connection)));
}

SqlTx::~SqlTx() {
  if (!Done()) (void)Rollback();
}

base::Result<> SqlTx::CheckOpen() const {
  if (Done()) return ErrTxDone();
  if (sqlite3_get_autocommit(connection_->handle())) return ErrTxRolledBack();
  return base::Ok();
}

base::Result<> SqlTx::Commit() {
  if (Done()) return ErrTxDone();
  // Moved out before anything can fail, so Done() holds on every path from here; the local keeps
  // the connection alive until the function returns.
  const std::shared_ptr<Connection> connection = std::move(connection_);
  if (sqlite3_get_autocommit(connection->handle())) return ErrTxRolledBack();
  // Runs on the background context, so a caller's cancelled context cannot interrupt the COMMIT.
  auto committed = ExecOn(*connection, base::Context::Background(), "COMMIT", {});
  if (committed) return base::Ok();
  // A commit that could not finish (a busy reader at a checkpoint, a full disk) leaves
  // the transaction open; end it here so the connection goes back clean.
  if (!sqlite3_get_autocommit(connection->handle())) {
    (void)ExecOn(*connection, base::Context::Background(), "ROLLBACK", {});
  }
  return committed.error();
}

base::Result<> SqlTx::Rollback() {
  if (Done()) return ErrTxDone();
  const std::shared_ptr<Connection> connection = std::move(connection_);
  // SQLite has already undone the changes; a ROLLBACK now would fail for want of an open
  // transaction.
  if (sqlite3_get_autocommit(connection->handle())) return base::Ok();
  BX_TRY(ExecOn(*connection, base::Context::Background(), "ROLLBACK", {}));
  return base::Ok();
}

base::Result<ExecResult> SqlTx::Exec(const base::Context& ctx, std::string_view query,
                                     Args args) const {
  BX_TRY(CheckOpen());
  return ExecOn(*connection_, ctx, query, args);
}

base::Result<Stmt> SqlTx::Prepare(const base::Context&, std::string_view query) const {
  BX_TRY(CheckOpen());
  BX_TRY(CheckOn(*connection_, query));
  // The compiled form is discarded and only the text goes on. shared_from_this needs an owning
  // shared_ptr, which Begin provides, the constructor being private.
  return Stmt(shared_from_this(), std::string(query));
}

base::Result<Rows> SqlTx::Query(const base::Context& ctx, std::string_view query, Args args) const {
  BX_TRY(CheckOpen());
  return QueryOn(connection_, ctx, query, args);
}

}  // namespace brendolax::db
