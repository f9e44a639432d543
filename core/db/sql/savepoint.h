// A savepoint inside an open transaction: the statements run after it can be undone
// without ending the transaction, so one failing part of a larger write gives back only
// its own changes.
//
//   BX_TRY(Tx(db, [&](const Db& tx) -> base::Result<> {
//     for (const Item& item : items) {
//       Savepoint point = BX_TRY(Savepoint::Begin(*tx.tx()));
//       if (auto written = Write(tx, item); !written) {
//         BX_TRY(point.Rollback());  // the item's rows go, the earlier ones stay
//         return written;
//       }
//       BX_TRY(point.Release());
//     }
//     return base::Ok();
//   }));
#pragma once

#include "core/base/error.h"
#include "core/db/sql/sql_tx.h"

namespace brendolax::db {

class Savepoint {
 public:
  // Fails when the transaction has ended, or SQLite has rolled it back on its own.
  static base::Result<Savepoint> Begin(const SqlTx& tx);
  Savepoint(Savepoint&& other) noexcept : tx_(other.tx_) { other.tx_ = nullptr; }
  Savepoint& operator=(Savepoint&&) = delete;
  // A savepoint dropped while still open is rolled back.
  ~Savepoint();

  // Keeps the changes since Begin as part of the transaction.
  base::Result<> Release();
  // Undoes the changes since Begin; the transaction stays open.
  base::Result<> Rollback();

 private:
  explicit Savepoint(const SqlTx& tx) : tx_(&tx) {}

  const SqlTx* tx_;  // null once released or rolled back
};

}  // namespace brendolax::db
