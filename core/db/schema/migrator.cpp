/*
 * Keeps the record table and runs schema steps against it. New reaches the database and makes sure
 * the table exists, so that Verify and Migrate can read it. Both pair records with supplied steps
 * by position: Verify compares the pairs through VerifyMigration and logs the differences, while
 * Migrate starts at the first position without a record and hands the steps to ApplyMigration.
 * There the statements pass through an Executor, whose hash goes into the record. Migrate does not
 * verify by itself, so Verify has to be called before it.
 */
#include "core/db/schema/migrator.h"

#include "core/base/format.h"
#include "core/db/schema/recorder.h"
#include "core/db/sql/sql_tx.h"

namespace brendolax::db {

namespace {

constexpr std::string_view kPrefix = "dbolve: ";

// IF NOT EXISTS accepts a table of that name whatever its columns, so a wrong shape shows only
// when a row is scanned. The primary key keeps a step number from being recorded twice.
std::string CreateTableStatement() {
  return base::Sprintf(
      "CREATE TABLE IF NOT EXISTS %s (id INT NOT NULL, name VARCHAR(255) NOT NULL, hash "
      "VARCHAR(64) NOT NULL, timestamp TIMESTAMP DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (id));",
      kMigrationTable);
}

}  // namespace

// The repository is kept as a pointer and must outlive the Migrator.
base::Result<Migrator> Migrator::New(std::shared_ptr<Pool> db, MigrationRepository& repo,
                                     std::vector<Migration> migrations, base::Logger log) {
  if (!db) return base::Error("received a nil db parameter");
  const base::Context background = base::Context::Background();
  if (auto pinged = db->Ping(background); !pinged) {
    return base::Error::Wrap(
        std::string(kPrefix) + "Could not connect to db, " + pinged.error().Message(),
        pinged.error());
  }
  if (auto created = db->ExecContext(background, CreateTableStatement()); !created) {
    return base::Error::Wrap(
        std::string(kPrefix) + "Could not create migration table: " + created.error().Message(),
        created.error());
  }
  return Migrator(std::move(db), repo, std::move(migrations), std::move(log));
}

base::Result<std::vector<Migration>> ReadAppliedMigrations(const Pool& db) {
  auto rows = BX_TRY(db.QueryContext(base::Context::Background(),
                                     base::Sprintf("SELECT * FROM %s;", kMigrationTable)));
  std::vector<Migration> applied;
  while (BX_TRY(rows.Next())) {
    Migration m;
    std::optional<std::string> timestamp;
    // SELECT * gives the columns in the table's own order, so the destinations must follow it, and
    // their number must match. The timestamp column allows NULL, which becomes an empty string.
    BX_TRY(rows.Scan(m.idx, m.name, m.hash, timestamp));
    m.timestamp = timestamp.value_or("");
    applied.push_back(std::move(m));
  }
  return applied;
}

base::Result<> ApplyMigration(const Pool& db, int64_t idx, const Migration& migration,
                              MigrationRepository& repo) {
  // Deferred: the steps that run code write through the repository, on other
  // connections, while this transaction is open.
  auto began = db.BeginTx(base::Context::Background(), TxMode::kDeferred);
  if (!began) {
    return base::Error::Wrap("Could not start transaction: " + began.error().Message(),
                             began.error());
  }
  SqlTx& tx = **began;
  // The executor's hash is complete only once the step's code has returned. Work done through the
  // repository is outside this transaction: a rollback leaves it in place and the next start
  // repeats it.
  Executor executor(tx);
  if (auto ran = migration.code(executor, repo); !ran) {
    // A failed statement has already rolled the transaction back: once is enough.
    if (!tx.Done()) {
      if (auto rolled_back = tx.Rollback(); !rolled_back) {
        return base::Errorf("%w; %s", ran.error(), rolled_back.error().Message());
      }
    }
    return base::Error::Wrap(base::Sprintf("migration (%d) - %s returned an error: %s", idx,
                                           migration.name, ran.error().Message()),
                             ran.error());
  }
  // This stores the hash of the text just run, not migration.hash. A step that carries a hash must
  // carry this same one, or the next Verify reports a change.
  auto recorded = tx.ExecContext(
      base::Context::Background(),
      base::Sprintf("INSERT INTO %s (id,name,hash) VALUES (?,?,?);", kMigrationTable), idx,
      migration.name, executor.Hash());
  if (!recorded) {
    BX_TRY(tx.Rollback());
    return recorded.error();
  }
  return tx.Commit();
}

base::Result<> VerifyMigration(const Migration& applied, const Migration& current, int64_t idx,
                               MigrationRepository& repo) {
  // A changed name returns before the step's function runs, so its repairs are skipped too.
  if (applied.name != current.name) {
    return base::Errorf("migration id %d \"%s\" names changed: current:\"%s\" != applied:\"%s\"",
                        idx, current.name, current.name, applied.name);
  }
  // The function runs for the code steps' repairs; its own result does not matter here. A
  // step that carries its recorded hash is compared by that, without hashing it again.
  std::string hash = current.hash;
  if (hash.empty()) {
    Verifier verifier;
    (void)current.code(verifier, repo);
    hash = verifier.Hash();
  } else {
    Discarder statements;
    (void)current.code(statements, repo);
  }
  if (hash != applied.hash) {
    return base::Errorf("migration id %d \"%s\" hash changed %s expected %s actual", idx,
                        current.name, hash, applied.hash);
  }
  return base::Ok();
}

base::Result<bool> Migrator::Verify(MigrationRepository& repairs) const {
  const std::vector<Migration> applied = BX_TRY(ReadAppliedMigrations(*db_));
  bool problem = false;
  if (applied.size() > migrations_.size()) {
    log_.Error(
        base::Sprintf("%sfound more applied migrations than supplied, found: %d, applied: %d",
                      kPrefix, migrations_.size(), applied.size()));
    problem = true;
  }
  // Only positions with both a record and a step are compared: of 3 records and 2 steps, records 0
  // and 1. A mismatch does not end the loop, so one run logs them all.
  for (size_t i = 0; i < applied.size() && i < migrations_.size(); ++i) {
    const auto idx = static_cast<int64_t>(i);
    if (auto verified = VerifyMigration(applied[i], migrations_[i], idx, repairs); !verified) {
      log_.Error(base::Sprintf("%s❌ Verification failed (%d) \"%s\" -> %s", kPrefix, idx,
                               applied[i].name, verified.error().Message()));
      problem = true;
    } else {
      log_.Debug(
          base::Sprintf("%s✅  Verified migration (%d) \"%s\"", kPrefix, idx, applied[i].name));
    }
  }
  return problem;
}

base::Result<> Migrator::Migrate() const {
  const std::vector<Migration> applied = BX_TRY(ReadAppliedMigrations(*db_));
  if (applied.size() > migrations_.size()) {
    return base::Error("found more applied migrations than supplied");
  }
  // The number of records is the position of the next step: with 32 records, steps 0 to 31 are
  // done and step 32 runs first. After a failure the steps before it stay committed.
  for (size_t i = applied.size(); i < migrations_.size(); ++i) {
    const auto idx = static_cast<int64_t>(i);
    const Migration& migration = migrations_[i];
    if (auto done = ApplyMigration(*db_, idx, migration, *repo_); !done) {
      log_.Error(base::Sprintf("%s❌ Migration failed (%d) \"%s\" -> %s", kPrefix, idx,
                               migration.name, done.error().Message()));
      return done.error();
    }
    log_.Info(
        base::Sprintf("%s⭐️ Applied migration (%d) \"%s\"", kPrefix, idx, migration.name));
  }
  return base::Ok();
}

}  // namespace brendolax::db
