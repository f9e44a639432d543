/*
 * Opens library databases on real files in a temporary directory and checks what comes out:
 * connection settings, file and directory modes, and how failures, closing and ended contexts
 * reach the caller. The fixture supplies the paths and a log capture that serves as logger, so
 * tests can also assert on what was logged. Two tests change process-wide state, the umask and the
 * default logger, and put it back afterwards.
 */
#include "core/db/queries/open.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>

#include "core/base/testing/log_capture.h"
#include "core/db/queries/testing/temp_library.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {
namespace {

using ::testing::HasSubstr;

// Returns -1 when stat fails, so a missing file matches no expected mode. The mask drops the
// sticky bit, which is why the shared-directory test reads st_mode itself.
int Mode(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

class OpenTest : public ::testing::Test {
 protected:
  // A failed scan is recorded without ending the test. The streamed text is evaluated only on
  // failure, so error() is not called on a successful result.
  template <class T>
  T One(const Db& db, std::string_view query) {
    T value{};
    auto scanned = db.QueryRowContext(base::Context::Background(), query).Scan(value);
    EXPECT_TRUE(scanned) << query << ": " << scanned.error().Message();
    return value;
  }

  base::LogCapture log_;
  testing::TempLibrary library_;
};

TEST_F(OpenTest, EveryConnectionGetsTheLibraryOptions) {
  Db db = library_.Open(log_.logger());
  // A query holds its connection while its rows are open, so the checks run on a second.
  auto held = db.QueryContext(base::Context::Background(), "SELECT 1");
  ASSERT_TRUE(held);
  ASSERT_TRUE(held->Next());
  // The first pass runs while the rows above occupy a connection. Closing them at its end lets the
  // second pass run with that connection free again; Close is then called a second time and must
  // tolerate it.
  for (int connection = 0; connection < 2; ++connection) {
    EXPECT_EQ(One<std::string>(db, "PRAGMA journal_mode"), "wal");
    // SQLite answers with a number here: 1 is NORMAL. A positive cache_size, as below, counts
    // pages, while a negative one would count kibibytes.
    EXPECT_EQ(One<int64_t>(db, "PRAGMA synchronous"), 1);
    EXPECT_EQ(One<int64_t>(db, "PRAGMA cache_size"), 1'000'000'000);
    EXPECT_GT(One<int64_t>(db, "PRAGMA mmap_size"), int64_t{1} << 30);
    EXPECT_EQ(One<int64_t>(db, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(One<int64_t>(db, "PRAGMA busy_timeout"), 5000);
    EXPECT_THAT(One<std::string>(db, "SELECT vec_version()"), HasSubstr("v0."));
    EXPECT_EQ(One<std::string>(db, "SELECT bx_grid_bucket('2024-01-02 03:04:05', 'month')"),
              "2024-01");
    held->Close();
  }
  EXPECT_EQ(One<std::string>(db, "PRAGMA temp_store_directory"), library_.dir());
  // Double quotes name columns only: a misspelt column is an error, not a text.
  EXPECT_FALSE(db.ExecContext(base::Context::Background(), "SELECT \"no such column\""));
  EXPECT_EQ(log_.Text(), "");
}

TEST_F(OpenTest, OpeningTheSameFileTwiceWorks) {
  Db first = library_.Open(log_.logger());
  Db second = library_.Open(log_.logger());
  ASSERT_TRUE(first.ExecContext(base::Context::Background(), "CREATE TABLE t (x)"));
  ASSERT_TRUE(second.ExecContext(base::Context::Background(), "INSERT INTO t VALUES (1)"));
  EXPECT_EQ(One<int64_t>(first, "SELECT count(*) FROM t"), 1);
}

TEST_F(OpenTest, DatabaseFilesAreTheOwnersAlone) {
  // With the mask cleared, the modes seen are the ones requested. Under a 077 mask, a file
  // requested as 0666 would also end up as 0600 and the test would pass by accident.
  const mode_t old_mask = umask(0);
  {
    Db db = library_.Open(log_.logger());
    ASSERT_TRUE(db.ExecContext(base::Context::Background(), "CREATE TABLE t (x)"));
    EXPECT_EQ(Mode(library_.path()), 0600);
    // Checked while the handle is open, because SQLite normally removes the -wal and -shm files
    // when the last connection closes.
    EXPECT_EQ(Mode(library_.path() + "-wal"), 0600);
    EXPECT_EQ(Mode(library_.path() + "-shm"), 0600);
  }
  umask(old_mask);
}

TEST_F(OpenTest, DefaultDatabaseMakesThePrivateDataDirectory) {
  const std::string parent = library_.dir() + "/a";
  // Both a and b are missing, so each is created in turn. Normalising gives /a/b/, whose empty
  // last element the loop skips.
  EXPECT_EQ(DefaultDatabase(library_.dir() + "/a/./b//"), library_.dir() + "/a/b/data.sqlite");
  EXPECT_EQ(Mode(parent), 0700);
  EXPECT_EQ(Mode(parent + "/b"), 0700);

  // An empty path has no elements: no directory is made, and the bare file name comes back.
  EXPECT_EQ(DefaultDatabase(""), "data.sqlite");
}

TEST_F(OpenTest, AnExistingDataDirectoryKeepsItsModeAndAWarning) {
  const std::string shared = library_.dir() + "/shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  // A separate chmod is needed because the umask would narrow the mode given to mkdir.
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);  // as /tmp
  const base::Logger before = base::DefaultLogger();
  base::SetDefaultLogger(log_.logger());
  // DefaultDatabase takes no logger and warns through the default one, hence the swap around this
  // call.
  DefaultDatabase(shared);
  base::SetDefaultLogger(before);
  struct stat st {};
  ASSERT_EQ(stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 01777u);
  EXPECT_THAT(log_.Text(), HasSubstr("the data directory is open to other users"));
  EXPECT_THAT(log_.Text(), HasSubstr("1777"));
}

// SQLite creates a missing file but not a missing directory. Pool::Open reports nothing itself, so
// the error first shows in the ping; wrapping with %w keeps the SqliteError reachable through As.
TEST_F(OpenTest, AFileThatCannotBeOpenedFailsThePing) {
  auto db = OpenDatabaseConnection(base::Context::Background(),
                                   library_.dir() + "/missing/data.sqlite", log_.logger());
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().Message(), "failed to ping database: unable to open database file");
  EXPECT_NE(db.error().As<SqliteError>(), nullptr);
}

TEST_F(OpenTest, AClosedHandleRefusesStatements) {
  Db db = library_.Open(log_.logger());
  // The copy shares the pool with the original, so closing either one ends both.
  Db copy = db;
  ASSERT_TRUE(db.Close());
  auto after = copy.ExecContext(base::Context::Background(), "SELECT 1");
  ASSERT_FALSE(after);
  EXPECT_TRUE(after.error().Is(ErrDatabaseClosed()));
}

TEST_F(OpenTest, ARunningStatementStopsWhenItsContextEnds) {
  Db db = library_.Open(log_.logger());
  // The recursion has no end and count(*) yields no row before it, so only an interruption can
  // finish this statement.
  constexpr std::string_view kForever =
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";
  auto timed = base::WithTimeout(base::Context::Background(), base::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  auto exec = db.ExecContext(timed.ctx, kForever);
  ASSERT_FALSE(exec);
  EXPECT_TRUE(exec.error().Is(base::ErrDeadlineExceeded()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  auto cancelled = base::WithCancel(base::Context::Background());
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancelled.cancel();
  });
  int64_t count = 0;
  auto scanned = db.QueryRowContext(cancelled.ctx, kForever).Scan(count);
  // Joined before the assertion, since ASSERT_FALSE may return early and destroying a joinable
  // std::thread terminates the process.
  canceller.join();
  ASSERT_FALSE(scanned);
  EXPECT_TRUE(scanned.error().Is(base::ErrCanceled()));

  // Already ended: nothing runs. The connections serve the next statements as usual.
  EXPECT_TRUE(db.ExecContext(cancelled.ctx, "SELECT 1").error().Is(base::ErrCanceled()));
  EXPECT_EQ(One<int64_t>(db, "SELECT 2"), 2);
}

}  // namespace
}  // namespace brendolax::db
