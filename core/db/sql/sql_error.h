// Failures of the SQL layer: SQLite's own errors with their result codes, and the
// sentinels of the connection pool, result sets and transactions.
#pragma once

#include <string>

#include "core/base/error.h"

struct sqlite3;

namespace brendolax::db {

// The detail carried by every error SQLite reports; find it with err.As<SqliteError>().
struct SqliteError {
  int code = 0;           // primary result code (SQLITE_CONSTRAINT, SQLITE_BUSY, ...)
  int extended_code = 0;  // the extended code (SQLITE_CONSTRAINT_FOREIGNKEY, ...)
};

// A one-row read found no row.
const base::Error& ErrNoRows();
// A statement, commit or rollback on a transaction that has already ended.
const base::Error& ErrTxDone();
// The pool was closed.
const base::Error& ErrDatabaseClosed();
// SQLite rolled the transaction back on its own (an interrupted statement, a full disk,
// an I/O error): its later statements and its commit fail with this.
const base::Error& ErrTxRolledBack();

// The error of result code `rc` on `db`, with SQLite's message for it ("FOREIGN KEY
// constraint failed"); `db` may be null when there is no connection to ask.
base::Error SqliteFailure(sqlite3* db, int rc);

// True when `err`, or an error it wraps, is SQLite's constraint violation (a unique or
// primary key, a foreign key, a NOT NULL column).
bool IsConstraintError(const base::Error& err);
// True only for a unique or primary key that already holds the value: a row is there
// already. A refusing trigger, a foreign key or a NOT NULL column is another fault.
bool IsDuplicateKeyError(const base::Error& err);

}  // namespace brendolax::db
