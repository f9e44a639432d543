// Telling the library database from a file that is not the library it should be, before
// any step, repair or record writes to it.
//
// A file that never held a library may start one: it has no schema object and a schema
// version of 0 (SQLite counts every change of the schema in the file's header and never
// lowers the count), or it holds nothing but an empty record table, left by a first
// start cut short before its first step committed. Any other file must hold the record
// table; each record must name the supplied step at its position and carry the hash of
// that step's statements; and every table that the recorded steps create and do not drop
// must exist. So a library emptied of its tables (its version is not 0), a database of
// another kind, a changed record and a dropped table are refused. A zero-length file has
// no header left to tell by: it holds nothing to lose, and starts a library.
#pragma once

#include <span>

#include "core/base/error.h"
#include "core/db/schema/migration.h"
#include "core/db/sql/pool.h"

namespace brendolax::db {

// The detail (Error::As) of a failure of CheckLibraryFile, wherever it is wrapped: the
// file must not be written to.
struct LibraryRefused {};

// Fails, saying what it found, unless `db` is the library that `steps` build or may
// become it. Reads only.
base::Result<> CheckLibraryFile(const Pool& db, std::span<const Migration> steps);

}  // namespace brendolax::db
