// The migrator: brings a library database to the current schema step by step and keeps
// a record of each applied step in "dbolve_migrations" (number, name, hash of its
// statements). A database whose table holds n records is at version n.
//
// Every start first verifies the records against the supplied steps, by name and hash,
// and logs what it finds; a mismatch is reported and nothing is re-applied for it. Then
// the steps after the last record are applied, each in its own transaction together with
// its record, stopping at the first that fails.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/schema/migration.h"
#include "core/db/sql/pool.h"

namespace brendolax::db {

inline constexpr std::string_view kMigrationTable = "dbolve_migrations";

class Migrator {
 public:
  // Pings the database and creates the record table when it is missing.
  static base::Result<Migrator> New(std::shared_ptr<Pool> db, MigrationRepository& repo,
                                    std::vector<Migration> migrations, base::Logger log);

  // True when a problem was found. An unreadable record table is an error: nothing can be
  // compared, and applying steps from a wrong position would run them twice. The code
  // steps' repository work runs through `repairs` (by default the migrator's repository).
  base::Result<bool> Verify() const { return Verify(*repo_); }
  base::Result<bool> Verify(MigrationRepository& repairs) const;

  // Applies the supplied steps after the recorded ones.
  base::Result<> Migrate() const;

 private:
  Migrator(std::shared_ptr<Pool> db, MigrationRepository& repo, std::vector<Migration> migrations,
           base::Logger log)
      : db_(std::move(db)),
        repo_(&repo),
        migrations_(std::move(migrations)),
        log_(std::move(log)) {}

  std::shared_ptr<Pool> db_;
  MigrationRepository* repo_;
  std::vector<Migration> migrations_;
  base::Logger log_;
};

// The records, in the order they were written.
base::Result<std::vector<Migration>> ReadAppliedMigrations(const Pool& db);

// Runs step `idx` and writes its record, in one transaction.
base::Result<> ApplyMigration(const Pool& db, int64_t idx, const Migration& migration,
                              MigrationRepository& repo);

// Compares a record with the supplied step at its position: the name, then the hash of
// what the step's function passes to Exec now.
base::Result<> VerifyMigration(const Migration& applied, const Migration& current, int64_t idx,
                               MigrationRepository& repo);

}  // namespace brendolax::db
