#include "core/base/format.h"
#include "core/db/queries/db.h"
#include "core/db/repo/migration_repo.h"
#include "core/db/schema/library_check.h"
#include "core/db/schema/migrations.h"
#include "core/db/schema/migrator.h"

namespace brendolax::db {

base::Result<> Db::Migrate() const {
  const auto failed = [this](const base::Error& err) {
    return base::Errorf("failed to migrate local database %s: %w", path_, err);
  };
  // A file that is not the library it should be is refused before anything writes to it:
  // the repository's start, the record table, the start repairs and the steps all would.
  std::vector<Migration> steps = LibraryMigrations();
  if (auto checked = CheckLibraryFile(*db_, steps); !checked) {
    const base::Error refused = failed(checked.error());
    return base::Error::WrapWithDetail(refused.Message(), refused, LibraryRefused{});
  }
  // On a new database the repository leaves its default settings to the one made after
  // the migration: there is no table to write them to yet.
  MigrationRepo repo = NewRepo(*this, logger_);
  auto migrator = Migrator::New(db_, repo, std::move(steps), logger_);
  if (!migrator) return failed(migrator.error());
  if (auto verified = migrator->Verify(); !verified) return failed(verified.error());
  if (auto migrated = migrator->Migrate(); !migrated) return failed(migrated.error());
  return base::Ok();
}

}  // namespace brendolax::db
