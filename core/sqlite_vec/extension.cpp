#include "core/sqlite_vec/extension.h"

#include <sqlite3.h>

#include "core/base/format.h"

// The entry point of vec0.so. It reaches SQLite only through the routine table it is
// handed, so the extension needs none of the (hidden) SQLite symbols of our binaries.
extern "C" int sqlite3_vec_init(sqlite3* db, char** error_message, const sqlite3_api_routines* api);

namespace brendolax::sqlite_vec {

base::Result<> RegisterAutoExtension() {
  // SQLite keeps one registration per entry point, however often this runs.
  const int rc = sqlite3_auto_extension(reinterpret_cast<void (*)()>(&sqlite3_vec_init));
  if (rc != SQLITE_OK) {
    return base::Errorf("failed to register the vector extension: %s", sqlite3_errstr(rc));
  }
  return base::Ok();
}

}  // namespace brendolax::sqlite_vec
