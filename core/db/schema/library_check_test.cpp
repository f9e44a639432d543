/*
 * Puts temporary libraries into various states and calls Migrate on them, to see which files it
 * accepts as a start, which it refuses and with what message. After a refusal the tests also query
 * the database, since a correct error is not enough: the file must not have been changed. Each
 * library is opened, damaged through plain SQL and migrated over the same handle.
 */
#include "core/db/schema/library_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "core/base/testing/log_capture.h"
#include "core/db/queries/testing/temp_library.h"

namespace brendolax::db {
namespace {

using ::testing::HasSubstr;

const base::Context& Ctx() {
  static const base::Context ctx = base::Context::Background();
  return ctx;
}

class LibraryCheckTest : public ::testing::Test {
 protected:
  int64_t Count(const Db& db, const std::string& query) {
    // Starts at -1 so that a failed query cannot pass for a count of zero.
    int64_t n = -1;
    EXPECT_TRUE(db.QueryRowContext(Ctx(), query).Scan(n)) << query;
    return n;
  }
  bool HasTable(const Db& db, std::string_view name) {
    // The name goes into the SQL text as it is, so it must hold no single quote.
    return Count(db, "SELECT count(*) FROM sqlite_schema WHERE name = '" + std::string(name) +
                         "'") == 1;
  }

  base::LogCapture log_;
  testing::TempLibrary library_;
};

TEST_F(LibraryCheckTest, AFileThatNeverHeldALibraryStartsOne) {
  // Zero bytes, as a touched file; then a first start cut short after the record table.
  std::ofstream(library_.path()).close();
  {
    Db db = library_.Open(log_.logger());
    ASSERT_TRUE(db.Migrate());
    // A table made by the steps shows that they ran, not just that Migrate reported success.
    EXPECT_TRUE(HasTable(db, "settings"));
  }
  testing::TempLibrary cut_short;
  Db db = cut_short.Open(log_.logger());
  // An empty record table and nothing else: the one state in which a file with that table but no
  // records is accepted.
  ASSERT_TRUE(db.ExecContext(Ctx(),
                             "CREATE TABLE dbolve_migrations (id INT NOT NULL, name VARCHAR(255) "
                             "NOT NULL, hash VARCHAR(64) NOT NULL, timestamp TIMESTAMP DEFAULT "
                             "CURRENT_TIMESTAMP, PRIMARY KEY (id))"));
  ASSERT_TRUE(db.Migrate());
  EXPECT_TRUE(HasTable(db, "settings"));
}

// Each file is refused before anything writes to it: no step, no record, and no start
// repair (the medium's wrong sort key would be mended by one).
TEST_F(LibraryCheckTest, AFileThatIsNotTheLibraryIsRefusedAndLeftAsItWas) {
  const struct {
    const char* name;
    bool migrated;  // a library first, then damaged
    const char* damage;
    const char* refusal;
  } cases[] = {
      {"a database of another kind", false, "CREATE TABLE notes (x); INSERT INTO notes VALUES (1)",
       "it holds tables but no migration record: it is no library"},
      {"a dropped table", true, "DROP TABLE settings",
       "table \"settings\" of the library is missing"},
      {"a dropped table that a step renamed", true, "DROP TABLE cache_access_stat",
       "table \"cache_access_stat\" of the library is missing"},
      {"a tampered hash", true, "UPDATE dbolve_migrations SET hash = 'x' WHERE id = 3",
       "hash changed"},
      {"a renamed step", true, "UPDATE dbolve_migrations SET name = 'x' WHERE id = 2",
       "names changed"},
      {"a record beyond the steps", true,
       "INSERT INTO dbolve_migrations (id, name, hash) SELECT MAX(id) + 1, 'later', '' FROM "
       "dbolve_migrations",
       "found more applied migrations than supplied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempLibrary library;
    Db db = c.migrated ? library.OpenMigrated(log_.logger()) : library.Open(log_.logger());
    if (c.migrated) {
      ASSERT_TRUE(db.ExecContext(Ctx(),
                                 "INSERT INTO media (id, ts, type, state, file_name, sort_order)"
                                 " VALUES (1, '2024-05-01 10:00:00+00:00', 0, 1, 'a.jpg', 5)"));
    }
    ASSERT_TRUE(db.ExecContext(Ctx(), c.damage));
    // Counted after the damage, because one case adds a record itself. An unmigrated file has no
    // record table to count.
    const int64_t records = c.migrated ? Count(db, "SELECT count(*) FROM dbolve_migrations") : 0;

    auto migrated = db.Migrate();
    EXPECT_FALSE(migrated);
    // A failed expectation lets the remaining cases run, but a successful result has no error to
    // inspect, so this case ends here.
    if (migrated) continue;
    EXPECT_THAT(migrated.error().Message(),
                HasSubstr("failed to migrate local database " + library.path() +
                          ": the database is not the library it should be: "));
    EXPECT_THAT(migrated.error().Message(), HasSubstr(c.refusal));
    if (c.migrated) {
      EXPECT_EQ(Count(db, "SELECT count(*) FROM dbolve_migrations"), records);
      EXPECT_EQ(Count(db, "SELECT sort_order FROM media WHERE id = 1"), 5);
    } else {
      // The refusal has to come before the record table is created; otherwise the next start would
      // find one in a foreign database.
      EXPECT_FALSE(HasTable(db, "dbolve_migrations"));
      EXPECT_EQ(Count(db, "SELECT count(*) FROM notes"), 1);
    }
  }
}

TEST_F(LibraryCheckTest, ALibraryEmptiedOfItsTablesIsNoNewOne) {
  Db db = library_.OpenMigrated(log_.logger());
  std::vector<std::string> tables;
  {
    // The names matching face_embeddings_% are not dropped one by one; the count below requires
    // that they are gone once the others have been dropped.
    auto rows = db.QueryContext(Ctx(),
                                "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT "
                                "LIKE 'sqlite_%' AND name NOT LIKE 'face_embeddings_%'");
    ASSERT_TRUE(rows);
    while (*rows->Next()) ASSERT_TRUE(rows->Scan(tables.emplace_back()));
  }
  // With foreign keys enforced, dropping a table first deletes its rows and can fail when others
  // refer to them. Turned off, the tables can go in any order.
  ASSERT_TRUE(db.ExecContext(Ctx(), "PRAGMA foreign_keys = OFF"));
  for (const std::string& table : tables) {
    ASSERT_TRUE(db.ExecContext(Ctx(), "DROP TABLE \"" + table + "\"")) << table;
  }
  // The record table is gone too, so Migrate cannot take the path that compares records and has
  // only the schema version to go by.
  ASSERT_EQ(Count(db, "SELECT count(*) FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%'"), 0);

  auto migrated = db.Migrate();
  ASSERT_FALSE(migrated);
  EXPECT_THAT(migrated.error().Message(),
              HasSubstr("it held tables once and holds none now: an emptied library"));
  // Still no object: the refused start has not begun a new library in the emptied file.
  EXPECT_EQ(Count(db, "SELECT count(*) FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%'"), 0);
}

}  // namespace
}  // namespace brendolax::db
