#include "core/db/repo/repo.h"

#include <utility>

namespace brendolax::db {

Repo::Repo(Db db, base::Logger logger, std::shared_ptr<SecretStore> secrets, base::Clock& clock)
    : RepoCore(std::move(db), std::move(logger), std::move(secrets), clock) {
  // The repository a migration hands to its steps is made before the first step: a new
  // library has nothing to move yet, and the repository made after the migration writes
  // the defaults.
  if (LacksSettingsTable()) return;
  WriteDefaults();
  MoveSecretRows();
}

base::Result<> Repo::Close() {
  auto lock = WriteLock();
  return q_.Close();
}

Repo NewRepo(Db db, base::Logger logger) {
  auto secrets = LibrarySecretStore(db.path());
  return Repo(std::move(db), std::move(logger), std::move(secrets));
}

}  // namespace brendolax::db
