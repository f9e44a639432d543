// A transaction of the SQL layer: BEGIN on a connection of its own, which it keeps until
// it commits or rolls back. Statements after that fail with ErrTxDone().
#pragma once

#include <memory>

#include "core/base/error.h"
#include "core/db/sql/connection.h"
#include "core/db/sql/dbtx.h"

namespace brendolax::db {

class SqlTx : public DBTX, public std::enable_shared_from_this<SqlTx> {
 public:
  static base::Result<std::shared_ptr<SqlTx>> Begin(std::shared_ptr<Connection> connection);
  // A transaction dropped unfinished is rolled back.
  ~SqlTx() override;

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

  std::shared_ptr<Connection> connection_;  // null once the transaction has ended
};

}  // namespace brendolax::db
