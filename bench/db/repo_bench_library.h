// A migrated library in a temporary folder with its repository, for the repository's
// benchmarks; removed when it goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/base/text_handler.h"
#include "core/db/queries/open.h"
#include "core/db/repo/repo.h"

namespace brendolax::db {

class RepoBenchLibrary {
 public:
  RepoBenchLibrary() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "bx-repo-bench-XXXXXX").string();
    dir_ = mkdtemp(pattern.data()) ? pattern : "";
    const base::Logger quiet(std::make_shared<base::TextHandler>(
        [](std::string_view) {}, std::make_shared<base::LevelVar>(base::kLevelError + 1)));
    auto db = OpenDatabaseConnection(base::Context::Background(), dir_ + "/data.sqlite", quiet);
    if (!db || !db->Migrate()) return;
    db_ = std::make_unique<Db>(*db);
    repo_ = std::make_unique<Repo>(*db_, quiet, LibrarySecretStore(db_->path()));
  }
  ~RepoBenchLibrary() {
    repo_.reset();
    if (db_) (void)db_->Close();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Null when the library could not be made.
  Repo* repo() const { return repo_.get(); }
  const Db& db() const { return *db_; }

 private:
  std::string dir_;
  std::unique_ptr<Db> db_;
  std::unique_ptr<Repo> repo_;
};

}  // namespace brendolax::db
