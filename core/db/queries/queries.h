// The generated statement set. Its operations run on the one runner it holds: the query
// logger on the main handle (logged), a transaction on a handle bound to one (unlogged).
#pragma once

#include <memory>

#include "core/db/queries/generated_queries.h"
#include "core/db/sql/dbtx.h"
#include "core/db/sql/sql_tx.h"

namespace brendolax::db {

class Queries : public GeneratedQueries {
 public:
  explicit Queries(std::shared_ptr<const DBTX> db) : db_(std::move(db)) {}

  // The same statements, run on `tx`.
  Queries WithTx(std::shared_ptr<SqlTx> tx) const { return Queries(std::move(tx)); }

  const DBTX& Runner() const override { return *db_; }

 private:
  std::shared_ptr<const DBTX> db_;
};

}  // namespace brendolax::db
