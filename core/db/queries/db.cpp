/*
 * Sends hand-written SQL to the bound transaction if the handle has one, and to the pool
 * otherwise. Tx begins a transaction on the pool, gives the function a handle made by Bind and
 * commits only when the function succeeds.
 */
#include "core/db/queries/db.h"

#include "core/base/scope_exit.h"

namespace brendolax::db {

Db::Db(std::shared_ptr<Pool> db, std::shared_ptr<SqlTx> tx, Queries queries, base::Logger logger,
       std::string path)
    : Queries(std::move(queries)),
      db_(std::move(db)),
      tx_(std::move(tx)),
      logger_(std::move(logger)),
      path_(std::move(path)) {}

base::Result<> Db::Close() const { return db_->Close(); }

Db Db::Bind(std::shared_ptr<SqlTx> tx) const {
  // The generated statements take their copy of the pointer first, because the next line moves it
  // into the new handle.
  Queries queries = WithTx(tx);
  return Db(db_, std::move(tx), std::move(queries), logger_, path_);
}

const DBTX& Db::Plain() const {
  if (tx_) return *tx_;
  return *db_;
}

base::Result<ExecResult> Db::Exec(const base::Context& ctx, std::string_view query,
                                  Args args) const {
  return Plain().ExecContext(ctx, query, args);
}

base::Result<Stmt> Db::Prepare(const base::Context& ctx, std::string_view query) const {
  return Plain().PrepareContext(ctx, query);
}

base::Result<Rows> Db::Query(const base::Context& ctx, std::string_view query, Args args) const {
  return Plain().QueryContext(ctx, query, args);
}

base::Result<> Tx(const Db& db, const std::function<base::Result<>(const Db&)>& fn, TxMode mode) {
  const std::shared_ptr<SqlTx> tx =
      BX_TRY(db.GetSQLDb()->BeginTx(base::Context::Background(), mode));
  // Rolls back on every way out that does not commit, an exception included; the bound
  // handle may outlive this call, the transaction does not.
  const base::ScopeExit rollback_unless_committed([&tx] {
    if (!tx->Done()) (void)tx->Rollback();
  });
  // An error returns from here, so the commit is skipped and the guard above rolls back.
  BX_TRY(fn(db.Bind(tx)));
  return tx->Commit();
}

}  // namespace brendolax::db
