#include "core/base/format.h"
#include "core/db/queries/db.h"
#include "core/db/repo/migration_repo.h"
#include "core/db/repo/setting_keys.h"
#include "core/db/schema/library_check.h"
#include "core/db/schema/migrations.h"
#include "core/db/schema/migrator.h"
#include "core/db/schema/repair_runs.h"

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
  // Verification runs the code steps' repairs, each of which reads every medium. Rows
  // written since keep what the repairs would set, so once they have all succeeded at a
  // start they are recorded and not run again.
  const base::Context ctx = base::Context::Background();
  const bool repaired = repo.GetSetting(ctx, setting::kStartRepairsDone) == "true";
  SkippedRepairs skipped;
  CheckedRepairs checked(repo);
  MigrationRepository& repairs = repaired ? static_cast<MigrationRepository&>(skipped) : checked;
  if (auto verified = migrator->Verify(repairs); !verified) return failed(verified.error());
  if (auto migrated = migrator->Migrate(); !migrated) return failed(migrated.error());
  if (!repaired && !checked.failed()) {
    // Not fatal: the next start repairs once more.
    if (auto recorded = repo.SetSetting(ctx, setting::kStartRepairsDone, "true"); !recorded) {
      logger_.Warn("failed to record the start repairs", "error", recorded.error());
    }
  }
  return base::Ok();
}

}  // namespace brendolax::db
