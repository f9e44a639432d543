#include "core/base/format.h"
#include "core/db/queries/db.h"
#include "core/db/repo/migration_repo.h"
#include "core/db/schema/migrations.h"
#include "core/db/schema/migrator.h"

namespace brendolax::db {

base::Result<> Db::Migrate() const {
  const auto failed = [this](const base::Error& err) {
    return base::Errorf("failed to migrate local database %s: %w", path_, err);
  };
  // On a new database the repository's default settings cannot be written yet (there is
  // no table); it logs that and the steps go on.
  MigrationRepo repo = NewRepo(*this, logger_);
  auto migrator = Migrator::New(db_, repo, LibraryMigrations(), logger_);
  if (!migrator) return failed(migrator.error());
  if (auto verified = migrator->Verify(); !verified) return failed(verified.error());
  if (auto migrated = migrator->Migrate(); !migrated) return failed(migrated.error());
  return base::Ok();
}

}  // namespace brendolax::db
