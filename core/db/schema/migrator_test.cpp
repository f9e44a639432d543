/*
 * Runs the migrator against temporary SQLite libraries and checks the schema, the rows, the
 * records and the log it leaves. MigrateTo builds a library of an earlier version by cutting the
 * step list; a test then inserts rows as that version held them and migrates the rest of the way.
 * Db::Migrate is not given the fixture's repository, while a Migrator made in a test gets the
 * counting one, which lets the test count the repository calls or make them fail. A second Db on
 * the same library with its own log capture plays the next start of the program.
 */
#include "core/db/schema/migrator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/testing/log_capture.h"
#include "core/db/queries/testing/temp_library.h"
#include "core/db/schema/migrations.h"
#include "core/db/schema/recorder.h"
#include "core/db/schema/testing/counting_repository.h"

namespace brendolax::db {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The hash of a step that passes no text to Exec.
constexpr const char* kEmptyHash =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

std::vector<std::string> Matching(const std::vector<std::string>& lines, std::string_view part) {
  std::vector<std::string> out;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
               [&](const std::string& line) { return line.find(part) != std::string::npos; });
  return out;
}

// The lambda holds its own copy of the text, so the step can be copied and run after this call has
// returned. It carries no hash, so it would be verified by its text.
Migration Step(std::string name, std::string text) {
  return Migration{std::move(name),
                   [text](Transaction& tx, MigrationRepository&) { return tx.Exec(text); }};
}

class MigratorTest : public ::testing::Test {
 protected:
  struct Record {
    int64_t id;
    std::string name;
    std::string hash;
  };

  std::vector<Record> Records() {
    std::vector<Record> out;
    auto rows = db_.QueryContext(ctx_, "SELECT id, name, hash FROM dbolve_migrations");
    EXPECT_TRUE(rows) << rows.error().Message();
    // A failed query is reported by the EXPECT above, and testing `rows` first keeps the loop from
    // using the missing result.
    while (rows && *rows->Next()) {
      Record r;
      EXPECT_TRUE(rows->Scan(r.id, r.name, r.hash));
      out.push_back(r);
    }
    return out;
  }

  // One text for the whole schema, sorted by name so that the order of creation does not matter
  // when two libraries are compared. SQLite keeps a NULL sql for the indexes it makes by itself,
  // and without ifnull that NULL would swallow the whole line.
  std::string Schema() {
    std::string out;
    auto rows = db_.QueryContext(
        ctx_,
        "SELECT type || ' ' || name || ': ' || ifnull(sql, '') FROM sqlite_master ORDER BY name");
    EXPECT_TRUE(rows);
    while (rows && *rows->Next()) {
      std::string line;
      EXPECT_TRUE(rows->Scan(line));
      out += line + "\n";
    }
    return out;
  }

  // Applies the first `count` library steps only, as an older program did.
  void MigrateTo(size_t count) {
    // A count of 0 leaves a library with an empty record table. The count must not exceed the
    // number of steps, since resize would then append steps without a function.
    std::vector<Migration> steps = LibraryMigrations();
    steps.resize(count);
    auto migrator = Migrator::New(db_.GetSQLDb(), repo_, std::move(steps), log_.logger());
    ASSERT_TRUE(migrator) << migrator.error().Message();
    ASSERT_TRUE(migrator->Migrate());
  }

  // A failed ASSERT ends only this helper and not the test that called it; the test is still
  // marked as failed.
  void Exec(std::string_view sql) {
    auto done = db_.ExecContext(ctx_, sql);
    ASSERT_TRUE(done) << sql << ": " << done.error().Message();
  }

  // One line per row of `query`'s single text column.
  std::vector<std::string> Lines(std::string_view query) {
    std::vector<std::string> out;
    auto rows = db_.QueryContext(ctx_, query);
    EXPECT_TRUE(rows) << query << ": " << rows.error().Message();
    while (rows && *rows->Next()) EXPECT_TRUE(rows->Scan(out.emplace_back()));
    return out;
  }

  // The cache's rows with the storage type of every value, and its column definitions.
  std::vector<std::string> CacheRows() {
    // quote() writes a value as an SQL literal, so the number 7 and the text '7' stay apart and a
    // NULL is visible. The ORDER BY is needed because the rebuilt table may store its rows in
    // another order than the old one.
    return Lines(
        "SELECT quote(type) || ',' || quote(reference) || ',' || quote(part) || ',' || "
        "quote(size) || ',' || quote(accessed_at) || ',' || quote(extension) "
        "FROM cache_access_stat ORDER BY type, reference");
  }
  std::vector<std::string> CacheColumns() {
    // The column name notnull is quoted because it is also an SQLite keyword. A column without a
    // default shows '-', and pk is its place in the primary key, counted from 1, or 0 outside the
    // key.
    return Lines(
        "SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || ifnull(dflt_value, '-') || "
        "' ' || pk FROM pragma_table_info('cache_access_stat') ORDER BY cid");
  }

  // A library of the version before the cache table's rebuild, with cache rows of
  // every kind a store writes.
  void MigrateToBeforeTheCacheRebuild() {
    // This applies steps 0 to 31, so the rebuild, step 32, is the next to run.
    MigrateTo(32);
    // The numbers are chosen to show a lossy copy: 9007199254740993 is 2^53 + 1, which a double
    // cannot hold, and 9223372036854775807 is the largest 64-bit integer. The second INSERT leaves
    // out three columns, so their defaults have to survive the move as well.
    Exec(R"sql(
        INSERT INTO cache_access_stat (type, reference, part, size, accessed_at, extension)
          VALUES (20, 7, -1, 20480, 1234567890123, 'webp'),
                 (11, 7, 3, 9007199254740993, -5, ''),
                 (20, -2, 0, 0, 0, 'mp4'),
                 (40, 8, 2, 5000, 9223372036854775807, 'jpg');
        INSERT INTO cache_access_stat (type, reference, part) VALUES (30, 1, 0);
    )sql");
  }

  // The order of these members matters: db_ is opened from library_ with the logger of log_, so
  // both must be built before it, and destruction in reverse order ends db_ while they still
  // exist.
  const base::Context ctx_ = base::Context::Background();
  base::LogCapture log_;
  testing::CountingRepository repo_;
  testing::TempLibrary library_;
  Db db_ = library_.Open(log_.logger());
};

TEST_F(MigratorTest, ANewLibraryGetsEveryStepRecordedInOrder) {
  ASSERT_TRUE(db_.Migrate());
  const std::vector<Migration> steps = LibraryMigrations();
  const std::vector<Record> records = Records();
  ASSERT_THAT(records, SizeIs(37));
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].id, static_cast<int64_t>(i));
    EXPECT_EQ(records[i].name, steps[i].name);
  }
  // These steps hand no text to Exec, so their records all hold the hash of nothing and only their
  // names tell them apart.
  for (const size_t code_step : {17, 18, 20}) EXPECT_EQ(records[code_step].hash, kEmptyHash);

  const auto lines = log_.Lines();
  EXPECT_THAT(Matching(lines, "level=INFO"), SizeIs(37));
  // The log line escapes the quotes around the name, so the expected text needs a backslash before
  // each quote.
  EXPECT_THAT(Matching(lines, "level=INFO")[0],
              HasSubstr("dbolve: ⭐️ Applied migration (0) \\\"initial schema\\\""));
  // The repository handed to the steps is made before there is a settings table: it
  // leaves the defaults alone rather than logging their failed writes.
  EXPECT_THAT(Matching(lines, "level=ERROR"), IsEmpty());
}

TEST_F(MigratorTest, AMigratedLibraryIsOnlyVerified) {
  ASSERT_TRUE(db_.Migrate());
  const std::string schema = Schema();
  base::LogCapture second;
  // This opens the same file again with a separate log, so the lines checked below come from the
  // second start alone.
  Db again = library_.Open(second.logger());
  ASSERT_TRUE(again.Migrate());
  EXPECT_EQ(Schema(), schema);
  EXPECT_THAT(Records(), SizeIs(37));
  const auto lines = second.Lines();
  EXPECT_THAT(Matching(lines, "Verified migration"), SizeIs(37));
  EXPECT_THAT(Matching(lines, "dbolve: ")[0],
              HasSubstr("dbolve: ✅  Verified migration (0) \\\"initial schema\\\""));
  EXPECT_THAT(Matching(lines, "level=INFO"), IsEmpty());
  EXPECT_THAT(Matching(lines, "level=ERROR"), IsEmpty());

  // Verification runs the steps' functions again, with their repository work.
  auto migrator = Migrator::New(db_.GetSQLDb(), repo_, LibraryMigrations(), log_.logger());
  ASSERT_TRUE(migrator);
  EXPECT_EQ(migrator->Verify(), false);
  // Only the Verify just above was given repo_, so the count is 1 although the steps' functions
  // also ran in both calls of Db::Migrate.
  EXPECT_EQ(repo_.backfills, 1);
}

TEST_F(MigratorTest, ALibraryOfEveryEarlierVersionEndsAsANewOne) {
  ASSERT_TRUE(db_.Migrate());
  const std::string fresh = Schema();
  // Version 0 has the record table but no record, so the migration must also accept a table that
  // is already there. Each round uses a library of its own, which keeps the versions from mixing.
  for (size_t version = 0; version < 37; ++version) {
    testing::TempLibrary older;
    db_ = older.Open(log_.logger());
    MigrateTo(version);
    ASSERT_THAT(Records(), SizeIs(version));
    ASSERT_TRUE(db_.Migrate()) << version;
    EXPECT_THAT(Records(), SizeIs(37)) << version;
    EXPECT_EQ(Schema(), fresh) << version;
  }
}

TEST_F(MigratorTest, CacheRowsMoveToTheKeyedTableWithEveryValue) {
  MigrateToBeforeTheCacheRebuild();
  // Both are read before the rebuild, so the comparison below is between the old table and the new
  // one.
  const std::vector<std::string> rows = CacheRows(), columns = CacheColumns();
  ASSERT_THAT(rows, SizeIs(5));
  ASSERT_TRUE(db_.Migrate());
  EXPECT_THAT(Records(), SizeIs(37));
  EXPECT_EQ(CacheRows(), rows);
  EXPECT_EQ(CacheColumns(), columns);
  // The single element says two things: the table is now WITHOUT ROWID, and no index belongs to
  // it, because an index would add a row with the same tbl_name.
  EXPECT_THAT(Lines("SELECT sql FROM sqlite_master WHERE tbl_name = 'cache_access_stat'"),
              ElementsAre(HasSubstr(") WITHOUT ROWID")));
  // The key still allows one row per type and reference.
  auto twice = db_.ExecContext(
      ctx_, "INSERT INTO cache_access_stat (type, reference, part) VALUES (20, 7, 0)");
  // The rows put in before the rebuild already hold type 20 with reference 7. The new row differs
  // from that one in part, which is not in the key and so does not make it distinct.
  ASSERT_FALSE(twice);
  EXPECT_THAT(twice.error().Message(), HasSubstr("UNIQUE constraint failed"));
}

// A step that fails at any point, as when the program dies in it, leaves the table that
// was there: its statements and its record share one transaction.
TEST_F(MigratorTest, AFailedCacheRebuildKeepsTheOldTable) {
  MigrateToBeforeTheCacheRebuild();
  const std::vector<std::string> rows = CacheRows();
  // The pattern also finds a leftover helper table if its name starts with cache, so a half-done
  // rebuild would show up as a difference.
  const std::vector<std::string> schema = Lines(
      "SELECT name || ': ' || ifnull(sql, '') FROM sqlite_master WHERE tbl_name LIKE 'cache%'");
  // The record is written after every statement of the step.
  Exec(
      "CREATE TRIGGER refuse_record BEFORE INSERT ON dbolve_migrations "
      "BEGIN SELECT RAISE(ABORT, 'no record'); END");
  // Step 32 runs all its statements, then the trigger refuses its record. The rollback has to undo
  // the finished rebuild, not only the refused insert.
  auto failed = db_.Migrate();
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error().Message(), HasSubstr("no record"));
  EXPECT_THAT(Records(), SizeIs(32));
  EXPECT_EQ(
      Lines(
          "SELECT name || ': ' || ifnull(sql, '') FROM sqlite_master WHERE tbl_name LIKE 'cache%'"),
      schema);
  EXPECT_EQ(CacheRows(), rows);

  Exec("DROP TRIGGER refuse_record");
  // With the trigger gone, the same library goes on from its 32 records and the rebuild runs from
  // the start.
  ASSERT_TRUE(db_.Migrate());
  EXPECT_THAT(Records(), SizeIs(37));
  EXPECT_EQ(CacheRows(), rows);
}

// A library with media before the timeline's hours were kept gets them counted once: the
// hidden, trashed and shared are left out, the undated share one row.
TEST_F(MigratorTest, TheTimelineHoursCountTheMediaStoredBefore) {
  // The table of hours comes with step 34, so these rows are stored before anything counts them.
  MigrateTo(34);
  Exec(R"sql(
      INSERT INTO media (id, ts, type, state, hidden, from_share, sort_order) VALUES
        (1, '2024-03-05 14:10:00+00:00', 0, 1, 0, 0, 10),
        (2, '2024-03-05 14:50:00+00:00', 0, 0, 0, 0, 30),
        (3, '2024-03-05 14:20:00+00:00', 0, 1, 1, 0, 40),
        (4, '2024-03-05 14:30:00+00:00', 0, 2, 0, 0, 50),
        (5, '2024-03-05 14:40:00+00:00', 0, 1, 0, 1, 60),
        (6, NULL, 0, 1, 0, 0, 6),
        (7, 'not a time', 0, 1, 0, 0, 7);
  )sql");
  ASSERT_TRUE(db_.Migrate());
  // The hour is counted from 1970 in UTC: 14:00 on that day is 1709647200 seconds, and divided by
  // 3600 that gives 474902. Media 1 and 2 fall into it. Media 6 without a time and 7 with an
  // unreadable one share the row with the smallest 64-bit number.
  EXPECT_THAT(Lines("SELECT hour || ' ' || media FROM timeline_hours"),
              ElementsAre("-9223372036854775808 2", "474902 2"));
  // The undated row also counts 2 media, so hour > 0 is needed to pick the dated one. The expected
  // value is read back from media, so it does not rely on the inserted sort orders staying as they
  // were.
  EXPECT_THAT(Lines("SELECT newest = (SELECT MAX(sort_order) FROM media WHERE id IN (1, 2)) "
                    "FROM timeline_hours WHERE media = 2 AND hour > 0"),
              ElementsAre("1"));
}

// The library's opening refuses such a file before the migrator sees it
// (library_check_test); the migrator itself reports and re-applies nothing.
TEST_F(MigratorTest, ATamperedRecordIsReportedAndNothingIsReapplied) {
  ASSERT_TRUE(db_.Migrate());
  Exec("UPDATE dbolve_migrations SET name = 'renamed' WHERE id = 3");
  Exec("UPDATE dbolve_migrations SET hash = 'abc' WHERE id = 5");
  Exec("INSERT INTO settings (key, value) VALUES ('remoteCollectionCursor', 'kept')");
  base::LogCapture second;
  Db again = library_.Open(second.logger());
  auto migrator = Migrator::New(again.GetSQLDb(), repo_, LibraryMigrations(), second.logger());
  ASSERT_TRUE(migrator);
  EXPECT_EQ(migrator->Verify(), true);
  // Migrate looks only at how many records there are. That number has not changed, so it succeeds
  // with nothing to do in spite of the two mismatches.
  ASSERT_TRUE(migrator->Migrate());

  const auto errors = Matching(second.Lines(), "level=ERROR");
  // The part before the arrow names the record, hence "renamed", and the part after it names the
  // supplied step. In the second message "expected" is the hash of the step as it is now and
  // "actual" the one in the record.
  EXPECT_THAT(errors,
              ElementsAre(HasSubstr("dbolve: ❌ Verification failed (3) \\\"renamed\\\" -> "
                                    "migration id 3 \\\"media updates\\\" names changed: "
                                    "current:\\\"media updates\\\" != applied:\\\"renamed\\\""),
                          HasSubstr("dbolve: ❌ Verification failed (5) \\\"remove old search tag "
                                    "tables\\\" -> migration id 5 \\\"remove old search tag "
                                    "tables\\\" hash changed 6b78d7925f7fe7f483258898aec17600afb24"
                                    "adf3c74b9295c6fd80e9c0ae319 expected abc actual")));
  EXPECT_THAT(Matching(second.Lines(), "Applied migration"), IsEmpty());
  std::string cursor;
  ASSERT_TRUE(again
                  .QueryRowContext(ctx_, "SELECT value FROM settings WHERE key = ?",
                                   "remoteCollectionCursor")
                  .Scan(cursor));
  EXPECT_EQ(cursor, "kept");  // step 7 did not run again
}

// A step that carries the hash every library recorded for it is compared by that, not by
// the hash of its text, and its repairs still run.
TEST(VerifyMigrationTest, AStepWithItsRecordedHashIsComparedByItAndStillRepairs) {
  // The carried hash is deliberately not the hash of the text, so the outcome shows which of the
  // two was compared.
  const Migration step{.name = "sizes",
                       .code = [](Transaction& tx, MigrationRepository& repo) -> base::Result<> {
                         BX_TRY(tx.Exec("CREATE TABLE t (x INT);"));
                         return repo.BackfillMediaSizes(base::Context::Background());
                       },
                       .hash = "recorded"};
  testing::CountingRepository repo;
  EXPECT_TRUE(VerifyMigration({.name = "sizes", .hash = "recorded"}, step, 4, repo));
  EXPECT_EQ(repo.backfills, 1);

  Verifier text;
  ASSERT_TRUE(text.Exec("CREATE TABLE t (x INT);"));
  // The record now holds the true hash of the text and must still be refused, because a carried
  // hash takes the place of the computed one.
  auto by_text = VerifyMigration({.name = "sizes", .hash = text.Hash()}, step, 4, repo);
  ASSERT_FALSE(by_text);
  EXPECT_EQ(by_text.error().Message(),
            "migration id 4 \"sizes\" hash changed recorded expected " + text.Hash() + " actual");
}

TEST_F(MigratorTest, MoreRecordsThanStepsStopTheMigration) {
  ASSERT_TRUE(db_.Migrate());
  Exec("INSERT INTO dbolve_migrations (id, name, hash) VALUES (37, 'from the future', 'x')");
  base::LogCapture second;
  Db again = library_.Open(second.logger());
  auto migrator = Migrator::New(again.GetSQLDb(), repo_, LibraryMigrations(), second.logger());
  ASSERT_TRUE(migrator);
  EXPECT_EQ(migrator->Verify(), true);
  // Migrate returns this error without logging it, so the one error line expected below is from
  // Verify, which went on to check the steps that do have a record.
  auto migrated = migrator->Migrate();
  ASSERT_FALSE(migrated);
  EXPECT_EQ(migrated.error().Message(), "found more applied migrations than supplied");
  EXPECT_THAT(Matching(second.Lines(), "level=ERROR"),
              ElementsAre(HasSubstr("found more applied migrations than supplied, found: 37, "
                                    "applied: 38")));
  EXPECT_THAT(Matching(second.Lines(), "Verified migration"), SizeIs(37));
}

TEST_F(MigratorTest, AFailingStepIsRolledBackAndTriedAgainAtTheNextStart) {
  // The second step fails only at its second statement, after table b has been made, so the test
  // can see whether b is taken back.
  const std::vector<Migration> broken = {
      Step("first", "CREATE TABLE a (x);"),
      Step("second", "CREATE TABLE b (x);\nCREATE TABLE a (x);"),
      Step("third", "CREATE TABLE c (x);"),
  };
  auto migrator = Migrator::New(db_.GetSQLDb(), repo_, broken, log_.logger());
  ASSERT_TRUE(migrator);
  auto failed = migrator->Migrate();
  ASSERT_FALSE(failed);
  // Numbers start at 0, so the second step is reported as (1).
  EXPECT_EQ(failed.error().Message(),
            "migration (1) - second returned an error: table a already exists");
  EXPECT_THAT(Matching(log_.Lines(), "level=ERROR"),
              ElementsAre(HasSubstr("dbolve: ❌ Migration failed (1) \\\"second\\\" -> migration "
                                    "(1) - second returned an error: table a already exists")));
  EXPECT_THAT(Records(), SizeIs(1));
  EXPECT_FALSE(db_.ExecContext(ctx_, "SELECT * FROM b"));  // rolled back with its step
  EXPECT_FALSE(db_.ExecContext(ctx_, "SELECT * FROM c"));  // never applied

  // Step 0 is recorded and is not run again; if it were, creating table a a second time would
  // fail.
  std::vector<Migration> fixed = broken;
  fixed[1] = Step("second", "CREATE TABLE b (x);");
  auto retried = Migrator::New(db_.GetSQLDb(), repo_, fixed, log_.logger());
  ASSERT_TRUE(retried);
  ASSERT_TRUE(retried->Migrate());
  EXPECT_THAT(Records(), SizeIs(3));
}

TEST_F(MigratorTest, AFailingRepositoryStepRecordsNothing) {
  // The next step is number 28, which calls the repository's backfill.
  MigrateTo(28);
  repo_.backfill_result = base::Error("disk on fire");
  auto migrator = Migrator::New(db_.GetSQLDb(), repo_, LibraryMigrations(), log_.logger());
  ASSERT_TRUE(migrator);
  auto failed = migrator->Migrate();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(),
            "migration (28) - backfill and index media sizes returned an error: disk on fire");
  // The records of steps 0 to 27 stay as they were, and the failed step adds none.
  EXPECT_THAT(Records(), SizeIs(28));
}

TEST_F(MigratorTest, AnUnreadableRecordTableStopsEverything) {
  Exec("CREATE TABLE dbolve_migrations (id INT)");
  // The row is needed: the mismatch in columns is found while scanning a row, and an empty table
  // would pass as a library of version 0.
  Exec("INSERT INTO dbolve_migrations VALUES (0)");
  auto migrated = db_.Migrate();
  ASSERT_FALSE(migrated);
  EXPECT_THAT(migrated.error().Message(),
              AllOf(HasSubstr("failed to migrate local database " + library_.path() + ": "),
                    HasSubstr("expected 1 destination arguments in Scan, not 4")));
  EXPECT_FALSE(db_.ExecContext(ctx_, "SELECT * FROM media"));  // no step ran
}

TEST_F(MigratorTest, TheRecordTakesAnyNameAsItIs) {
  // No steps are supplied because New is needed only for the record table it creates, into which
  // ApplyMigration writes.
  auto migrator = Migrator::New(db_.GetSQLDb(), repo_, {}, log_.logger());
  ASSERT_TRUE(migrator);
  ASSERT_TRUE(ApplyMigration(*db_.GetSQLDb(), 0, Step("it's 'quoted'); --", "SELECT 1;"), repo_));
  EXPECT_THAT(Records(), ElementsAre(::testing::Field(&Record::name, "it's 'quoted'); --")));
}

TEST_F(MigratorTest, FaceLabelsWithRelationsDoNotBlockTheFaceStep) {
  // This stops just before step 15, the one under test.
  MigrateTo(15);
  // Both labels have a relation to media 1, so removing the face label has to take its relation
  // along. Two labels and two relations go in, and one of each is left.
  Exec(R"sql(
      INSERT INTO media (id, type, state) VALUES (1, 0, 1);
      INSERT INTO search_label (id, language, label_type, text, autocomplete_order)
        VALUES (10, 0, 4, 'face', 0), (11, 0, 3, 'dog', 0);
      INSERT INTO search_label_media (media_id, label_id) VALUES (1, 10), (1, 11);
  )sql");
  ASSERT_TRUE(db_.Migrate());
  int64_t labels = 0, relations = 0;
  ASSERT_TRUE(db_.QueryRowContext(ctx_, "SELECT count(*) FROM search_label").Scan(labels));
  ASSERT_TRUE(db_.QueryRowContext(ctx_, "SELECT count(*) FROM search_label_media").Scan(relations));
  EXPECT_EQ(labels, 1);
  EXPECT_EQ(relations, 1);
  EXPECT_EQ(Records()[15].hash, "73e84ec3815cccf83e95517ecc1c74896d26e9e0871e58a5acce859a9bc9fab9");
}

TEST_F(MigratorTest, BareNumericReferencesBecomeMediaStoreAddresses) {
  MigrateTo(16);
  // The first two samples start with at least two digits and are rewritten whole, including the
  // letters after the digits. A single digit, a leading letter and an empty reference have to stay
  // unchanged.
  const char* references[] = {"12", "123abc", "1", "a12", ""};
  for (const char* reference : references) {
    ASSERT_TRUE(db_.ExecContext(
        ctx_, "INSERT INTO media (type, state, local_reference) VALUES (0, 1, ?)", reference));
  }
  ASSERT_TRUE(db_.Migrate());
  std::vector<std::string> after;
  auto rows = db_.QueryContext(ctx_, "SELECT local_reference FROM media ORDER BY id");
  ASSERT_TRUE(rows);
  while (*rows->Next()) ASSERT_TRUE(rows->Scan(after.emplace_back()));
  EXPECT_THAT(after, ElementsAre("content://media/external_primary/file/12",
                                 "content://media/external_primary/file/123abc", "1", "a12", ""));
}

TEST_F(MigratorTest, TheSchemaEnforcesItsForeignKeys) {
  ASSERT_TRUE(db_.Migrate());
  auto orphan = db_.ExecContext(ctx_, "INSERT INTO media (type, state, owner_id) VALUES (0, 1, 5)");
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error().Message(), "FOREIGN KEY constraint failed");
  // The same media row is accepted once user 5 exists, which shows that the missing owner was the
  // only reason for the refusal.
  Exec("INSERT INTO user (remote_id, first_name, last_name) VALUES (5, 'A', 'B')");
  Exec("INSERT INTO media (type, state, owner_id) VALUES (0, 1, 5)");
}

}  // namespace
}  // namespace brendolax::db
