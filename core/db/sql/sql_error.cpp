#include "core/db/sql/sql_error.h"

#include <sqlite3.h>

namespace brendolax::db {

const base::Error& ErrNoRows() {
  static const base::Error e("sql: no rows in result set");
  return e;
}

const base::Error& ErrTxDone() {
  static const base::Error e("sql: transaction has already been committed or rolled back");
  return e;
}

const base::Error& ErrDatabaseClosed() {
  static const base::Error e("sql: database is closed");
  return e;
}

const base::Error& ErrTxRolledBack() {
  static const base::Error e("sql: transaction was rolled back");
  return e;
}

base::Error SqliteFailure(sqlite3* db, int rc) {
  // The connection's message describes the latest failure on it, which is this one only
  // while its code matches; otherwise fall back to the generic text of the code.
  const bool current = db != nullptr && sqlite3_extended_errcode(db) == rc;
  std::string message = current ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return base::Error::WithDetail(std::move(message), SqliteError{rc & 0xff, rc});
}

bool IsConstraintError(const base::Error& err) {
  const auto* detail = err.As<SqliteError>();
  return detail != nullptr && detail->code == SQLITE_CONSTRAINT;
}

bool IsDuplicateKeyError(const base::Error& err) {
  const auto* detail = err.As<SqliteError>();
  return detail != nullptr && (detail->extended_code == SQLITE_CONSTRAINT_PRIMARYKEY ||
                               detail->extended_code == SQLITE_CONSTRAINT_UNIQUE);
}

}  // namespace brendolax::db
