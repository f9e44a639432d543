// Finding and opening the library database "data.sqlite".
#pragma once

#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/queries/db.h"
#include "core/db/sql/connection.h"

namespace brendolax::db {

// The database's file name in its data directory.
inline constexpr std::string_view kDatabaseFileName = "data.sqlite";

// Creates the data directory (and missing parents) readable by the owner alone, ignoring
// failures (the opening that follows reports them), and returns the database path in it.
// An existing directory keeps its mode; a warning is logged when others may enter it.
std::string DefaultDatabase(const std::string& data_dir);

// The options of every library connection: busy time-out 5000 ms, WAL journal,
// synchronous NORMAL, an unbounded page cache, foreign keys enforced, and the grid's
// functions (grid_bucket.h).
ConnectionOptions LibraryConnectionOptions();

// Registers the vector extension, opens the pool and the first connection, and points
// SQLite's temporary files at the database's directory. Fails with "failed to ping
// database: %w" when the first connection cannot be made.
base::Result<Db> OpenDatabaseConnection(const base::Context& ctx, const std::string& path,
                                        base::Logger logger);

}  // namespace brendolax::db
