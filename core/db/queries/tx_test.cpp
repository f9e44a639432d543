/*
 * Exercises Tx and TxR against a real database file: commit, rollback on error or exception, a
 * commit that fails, handles kept too long, and a transaction started from a bound handle. The
 * tests write to small tables of their own and then count rows through the unbound db_, which
 * shows what reached the file rather than what the transaction saw.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/base/testing/log_capture.h"
#include "core/db/queries/db.h"
#include "core/db/queries/testing/temp_library.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {
namespace {

// Each test gets a new fixture and with it a fresh folder and file, so row counts start at 0.
class TxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The deferred reference is checked at commit rather than at the insert, which gives a test a
    // way to make the commit itself fail. Open() does not migrate, so the tables must be created
    // here.
    ASSERT_TRUE(db_.ExecContext(ctx_, R"sql(
        CREATE TABLE parent (id INTEGER PRIMARY KEY);
        CREATE TABLE child (p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);
    )sql"));
  }

  // Takes the handle as a parameter so that one query can be asked inside a transaction and
  // outside it. A failed read leaves -1, which matches no expected count.
  int64_t Count(const Db& db, std::string_view table) {
    int64_t n = -1;
    EXPECT_TRUE(db.QueryRowContext(ctx_, "SELECT count(*) FROM " + std::string(table)).Scan(n));
    return n;
  }

  // Declaration order matters: db_ is opened from library_ and log_, so both must stand before it.
  // Members are destroyed in reverse, so the handle goes before the folder and the log.
  const base::Context ctx_ = base::Context::Background();
  base::LogCapture log_;
  testing::TempLibrary library_;
  Db db_ = library_.Open(log_.logger());
};

TEST_F(TxTest, CommitsWhatTheFunctionDid) {
  ASSERT_TRUE(Tx(db_, [&](const Db& tx) -> base::Result<> {
    EXPECT_NE(tx.tx(), nullptr);
    BX_TRY(tx.ExecContext(ctx_, "INSERT INTO parent (id) VALUES (?)", 1));
    // Runner() of a bound handle must run in the same transaction as the handle's own ExecContext.
    BX_TRY(tx.Runner().ExecContext(ctx_, "INSERT INTO parent (id) VALUES (?)", 2));
    return base::Ok();
  }));
  EXPECT_EQ(Count(db_, "parent"), 2);
}

TEST_F(TxTest, AFailingFunctionLeavesNoTrace) {
  const base::Error failure("nope");
  auto result = Tx(db_, [&](const Db& tx) -> base::Result<> {
    BX_TRY(tx.ExecContext(ctx_, "INSERT INTO parent (id) VALUES (1)"));
    return failure;
  });
  ASSERT_FALSE(result);
  // The caller gets the function's own error back, still recognisable with Is().
  EXPECT_TRUE(result.error().Is(failure));
  EXPECT_EQ(Count(db_, "parent"), 0);
}

TEST_F(TxTest, AnExceptionRollsBackAndPassesThrough) {
  // The insert succeeds before the throw, so a count of 0 afterwards proves a rollback and not
  // merely a statement that never ran.
  EXPECT_THROW((void)Tx(db_,
                        [&](const Db& tx) -> base::Result<> {
                          BX_TRY(tx.ExecContext(ctx_, "INSERT INTO parent (id) VALUES (1)"));
                          throw std::runtime_error("boom");
                        }),
               std::runtime_error);
  EXPECT_EQ(Count(db_, "parent"), 0);
}

TEST_F(TxTest, TxRPassesTheValueOnlyAfterTheCommit) {
  auto ok = TxR(db_, [&](const Db& tx) -> base::Result<int64_t> {
    // The id column is an INTEGER PRIMARY KEY and so an alias of the row id, which is why
    // last_insert_id is the 7 just written.
    auto inserted = BX_TRY(tx.ExecContext(ctx_, "INSERT INTO parent (id) VALUES (7)"));
    return inserted.last_insert_id;
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 7);

  // The deferred foreign key fails the commit, not the insert.
  auto failed = TxR(db_, [&](const Db& tx) -> base::Result<int64_t> {
    // No parent 99 exists, yet the insert passes. The function returns 42, the commit then fails,
    // and the caller must see the error instead of the 42.
    BX_TRY(tx.ExecContext(ctx_, "INSERT INTO child (p) VALUES (99)"));
    return 42;
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "FOREIGN KEY constraint failed");
  EXPECT_EQ(Count(db_, "child"), 0);
}

// A copy of the handle may outlive the function, but its statements must then fail rather than run
// outside a transaction.
TEST_F(TxTest, ABoundHandleIsDoneWithItsTransaction) {
  std::optional<Db> kept;
  ASSERT_TRUE(Tx(db_, [&](const Db& tx) -> base::Result<> {
    kept = tx;
    return base::Ok();
  }));
  auto late = kept->ExecContext(ctx_, "INSERT INTO parent (id) VALUES (1)");
  ASSERT_FALSE(late);
  EXPECT_TRUE(late.error().Is(ErrTxDone()));
  EXPECT_TRUE(kept->Runner().ExecContext(ctx_, "SELECT 1").error().Is(ErrTxDone()));
}

TEST_F(TxTest, TxOnABoundHandleRunsASecondTransactionBesideTheFirst) {
  const base::Error outer_failure("outer fails");
  auto outer = Tx(db_, [&](const Db& tx) -> base::Result<> {
    BX_TRY(tx.ExecContext(ctx_, "INSERT INTO parent (id) VALUES (1)"));
    EXPECT_EQ(Count(tx, "parent"), 1);
    // Deferred: a second writer would wait for the first's lock.
    BX_TRY(Tx(
        tx,
        [&](const Db& inner) -> base::Result<> {
          // Different transaction objects show that the inner call did not join the outer one.
          EXPECT_NE(inner.tx(), tx.tx());
          EXPECT_EQ(Count(inner, "parent"), 0);  // the outer insert is not visible here
          return base::Ok();
        },
        TxMode::kDeferred));
    // The outer function fails after the inner transaction has succeeded, so its own insert must
    // still be undone.
    return outer_failure;
  });
  EXPECT_TRUE(outer.error().Is(outer_failure));
  EXPECT_EQ(Count(db_, "parent"), 0);
}

TEST_F(TxTest, AfterSqliteRolledBackNoLaterStatementCommitsOnItsOwn) {
  // RAISE(ROLLBACK) makes SQLite end the whole transaction from inside a statement, without Tx
  // asking for it. The connection would then be in autocommit mode, where a following insert would
  // be permanent.
  ASSERT_TRUE(db_.ExecContext(ctx_, R"sql(
      CREATE TABLE refused (x);
      CREATE TRIGGER refuse BEFORE INSERT ON refused BEGIN SELECT RAISE(ROLLBACK, 'no'); END;
  )sql"));
  auto done = Tx(db_, [&](const Db& tx) -> base::Result<> {
    BX_TRY(tx.ExecContext(ctx_, "INSERT INTO parent (id) VALUES (1)"));
    EXPECT_FALSE(tx.ExecContext(ctx_, "INSERT INTO refused (x) VALUES (1)"));
    // A function that goes on after the failure: nothing it runs may reach the file.
    auto later = tx.ExecContext(ctx_, "INSERT INTO parent (id) VALUES (2)");
    EXPECT_TRUE(!later && later.error().Is(ErrTxRolledBack()));
    EXPECT_THAT(later.error().Message(), ::testing::HasSubstr("transaction was rolled back"));
    // Reads are refused as well, not only writes.
    EXPECT_FALSE(tx.QueryContext(ctx_, "SELECT id FROM parent"));
    // The function reports success although its work is gone; Tx must still fail, or the caller
    // would believe that row 1 was stored.
    return base::Ok();
  });
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().Is(ErrTxRolledBack()));
  EXPECT_EQ(Count(db_, "parent"), 0);
}

}  // namespace
}  // namespace brendolax::db
