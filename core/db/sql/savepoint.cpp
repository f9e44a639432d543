#include "core/db/sql/savepoint.h"

#include <utility>

#include "core/base/context.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {

namespace {

// Savepoints of one transaction nest: each statement names the innermost one open.
constexpr std::string_view kBegin = "SAVEPOINT part";
constexpr std::string_view kRelease = "RELEASE part";
// ROLLBACK TO keeps the savepoint open; the RELEASE after it closes it.
constexpr std::string_view kRollback = "ROLLBACK TO part; RELEASE part";

base::Result<> RunOnTx(const SqlTx& tx, std::string_view statement) {
  BX_TRY(tx.ExecContext(base::Context::Background(), statement, Args{}));
  return base::Ok();
}

}  // namespace

base::Result<Savepoint> Savepoint::Begin(const SqlTx& tx) {
  BX_TRY(RunOnTx(tx, kBegin));
  return Savepoint(tx);
}

Savepoint::~Savepoint() {
  if (tx_ != nullptr) (void)Rollback();
}

base::Result<> Savepoint::Release() {
  if (tx_ == nullptr) return ErrTxDone();
  const SqlTx& tx = *std::exchange(tx_, nullptr);
  return RunOnTx(tx, kRelease);
}

base::Result<> Savepoint::Rollback() {
  if (tx_ == nullptr) return ErrTxDone();
  const SqlTx& tx = *std::exchange(tx_, nullptr);
  return RunOnTx(tx, kRollback);
}

}  // namespace brendolax::db
