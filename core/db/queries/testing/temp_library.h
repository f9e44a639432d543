// A library database in a fresh temporary folder, for tests: every pooled connection
// must reach the same file, which ":memory:" cannot give.
#pragma once

#include <string>

#include "core/base/log.h"
#include "core/db/queries/db.h"

namespace brendolax::db::testing {

class TempLibrary {
 public:
  TempLibrary();
  ~TempLibrary();
  TempLibrary(const TempLibrary&) = delete;
  TempLibrary& operator=(const TempLibrary&) = delete;

  const std::string& dir() const { return dir_; }
  // The database file inside dir().
  std::string path() const { return dir_ + "/data.sqlite"; }

  // The database opened as the program opens it; the test fails when it cannot be.
  Db Open(const base::Logger& logger);
  // Opened and brought to the current schema.
  Db OpenMigrated(const base::Logger& logger);

 private:
  std::string dir_;
};

}  // namespace brendolax::db::testing
