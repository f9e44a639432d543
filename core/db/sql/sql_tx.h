// A transaction of the SQL layer: BEGIN on a connection of its own, which it keeps until
// it commits or rolls back. Statements after that fail with ErrTxDone(); statements after
// SQLite rolled it back on its own fail with ErrTxRolledBack().
#pragma once

#include <memory>

#include "core/base/error.h"
#include "core/db/sql/connection.h"
#include "core/db/sql/dbtx.h"

namespace brendolax::db {

enum class TxMode {
  // BEGIN IMMEDIATE, for writers: takes the database's write lock at once, waiting up to
  // the busy time-out for it. In WAL mode a deferred transaction that reads and then
  // writes fails at once, without waiting, when another connection committed between.
  kImmediate,
  // BEGIN: no lock until the first statement; a snapshot for readers, or a transaction
  // whose writes happen elsewhere while it is open.
  kDeferred,
};

class SqlTx : public DBTX, public std::enable_shared_from_this<SqlTx> {
 public:
  static base::Result<std::shared_ptr<SqlTx>> Begin(std::shared_ptr<Connection> connection,
                                                    TxMode mode = TxMode::kImmediate);
  // A transaction dropped unfinished is rolled back.
  ~SqlTx() override;

  // ErrTxRolledBack() when SQLite has already rolled the transaction back.
  base::Result<> Commit();
  // Also succeeds when SQLite has already rolled the transaction back after an error.
  base::Result<> Rollback();
  bool Done() const { return connection_ == nullptr; }

 protected:
  base::Result<ExecResult> Exec(const base::Context& ctx, std::string_view query,
                                Args args) const override;
  base::Result<Stmt> Prepare(const base::Context& ctx, std::string_view query) const override;
  base::Result<Rows> Query(const base::Context& ctx, std::string_view query,
                           Args args) const override;

 private:
  explicit SqlTx(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  // Fails unless the transaction is still open on its connection: back in autocommit,
  // every further statement would commit on its own while the transaction fails.
  base::Result<> CheckOpen() const;

  std::shared_ptr<Connection> connection_;  // null once the transaction has ended
};

}  // namespace brendolax::db
