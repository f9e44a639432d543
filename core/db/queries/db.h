// The database handle: the pool over the library file, the generated statements, and the
// plain statement operations (ExecContext, QueryContext, PrepareContext) for hand-written
// SQL, which are never logged.
//
// The handle that OpenDatabaseConnection returns runs everything on the pool and lives
// until Close; copies share the pool and are safe to use from any thread. Tx and TxR hand
// their function a handle bound to a new transaction: everything it runs, generated
// statements included, goes into that transaction.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/queries/queries.h"
#include "core/db/sql/dbtx.h"
#include "core/db/sql/pool.h"
#include "core/db/sql/sql_tx.h"

namespace brendolax::db {

class Db : public Queries, public DBTX {
 public:
  Db(std::shared_ptr<Pool> db, std::shared_ptr<SqlTx> tx, Queries queries, base::Logger logger,
     std::string path);

  // Closes the pool; every handle derived from this one is unusable after it.
  base::Result<> Close() const;
  const std::shared_ptr<Pool>& GetSQLDb() const { return db_; }
  const std::shared_ptr<SqlTx>& tx() const { return tx_; }
  const base::Logger& logger() const { return logger_; }
  const std::string& path() const { return path_; }

  // This handle bound to `tx`: same pool, logger and path.
  Db Bind(std::shared_ptr<SqlTx> tx) const;

  // Verifies the recorded schema steps and applies the missing ones. Defined with the
  // repository (repo/migrate.cpp): the steps that run code work through one.
  base::Result<> Migrate() const;

 protected:
  base::Result<ExecResult> Exec(const base::Context& ctx, std::string_view query,
                                Args args) const override;
  base::Result<Stmt> Prepare(const base::Context& ctx, std::string_view query) const override;
  base::Result<Rows> Query(const base::Context& ctx, std::string_view query,
                           Args args) const override;

 private:
  const DBTX& Plain() const;

  std::shared_ptr<Pool> db_;
  std::shared_ptr<SqlTx> tx_;
  base::Logger logger_;
  std::string path_;
};

// Runs `fn` inside a new transaction on the handle's pool, also when the handle is
// already bound to one (transactions do not nest: this one runs beside it). An error of
// `fn`, or an exception passing through, rolls back; otherwise the commit's result is
// returned. The transaction begins with a background context: it cannot be cancelled
// from outside. By default it takes the database's write lock as it begins, so writers
// queue for it (up to the busy time-out) instead of failing midway; a deferred one is a
// snapshot for readers that never blocks a writer.
base::Result<> Tx(const Db& db, const std::function<base::Result<>(const Db&)>& fn,
                  TxMode mode = TxMode::kImmediate);

// As Tx, passing on the function's value: only when the function and the commit both
// succeed, never a partial result.
template <class F>
auto TxR(const Db& db, F&& fn, TxMode mode = TxMode::kImmediate)
    -> std::invoke_result_t<F&, const Db&> {
  using R = std::invoke_result_t<F&, const Db&>;
  std::optional<typename R::value_type> value;
  base::Result<> done = Tx(
      db,
      [&](const Db& bound) -> base::Result<> {
        R r = fn(bound);
        if (!r) return std::move(r).error();
        value.emplace(std::move(*r));
        return base::Ok();
      },
      mode);
  if (!done) return std::move(done).error();
  return std::move(*value);
}

}  // namespace brendolax::db
