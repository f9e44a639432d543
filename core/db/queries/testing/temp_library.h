// A library database in a fresh temporary folder, for tests: every pooled connection
// must reach the same file, which ":memory:" cannot give.
#pragma once

#include <string>

#include "core/base/log.h"
#include "core/base/testing/temp_folder.h"
#include "core/db/queries/db.h"

namespace brendolax::db::testing {

class TempLibrary {
 public:
  const std::string& dir() const { return folder_.path(); }
  // The database file inside dir().
  std::string path() const { return folder_.Join("data.sqlite"); }

  // The database opened as the program opens it; the test fails when it cannot be.
  Db Open(const base::Logger& logger);
  // Opened and brought to the current schema.
  Db OpenMigrated(const base::Logger& logger);

 private:
  base::testing::TempFolder folder_;
};

}  // namespace brendolax::db::testing
