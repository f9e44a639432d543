#include "core/db/queries/testing/temp_library.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/db/queries/open.h"

namespace brendolax::db::testing {

Db TempLibrary::Open(const base::Logger& logger) {
  auto db = OpenDatabaseConnection(base::Context::Background(), path(), logger);
  if (!db) {
    // Reported by the test framework as a failure of the running test.
    throw std::runtime_error("cannot open " + path() + ": " + db.error().Message());
  }
  return *std::move(db);
}

Db TempLibrary::OpenMigrated(const base::Logger& logger) {
  Db db = Open(logger);
  if (auto migrated = db.Migrate(); !migrated) {
    ADD_FAILURE() << migrated.error().Message();
  }
  return db;
}

}  // namespace brendolax::db::testing
