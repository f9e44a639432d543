/*
 * Exercises savepoints inside real transactions on a temporary library: nesting, dropping one
 * while open, a failed statement in between, and use after the end. Each test inserts numbered
 * rows, ends its savepoints in different ways, and reads back which ids remain. Reading through
 * the transaction shows its uncommitted state, while reading through the database afterwards shows
 * what was committed.
 */
#include "core/db/sql/savepoint.h"

#include <gtest/gtest.h>

#include "core/base/testing/log_capture.h"
#include "core/db/queries/db.h"
#include "core/db/queries/testing/temp_library.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {
namespace {

class SavepointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db_.ExecContext(ctx_, "CREATE TABLE item (id INTEGER PRIMARY KEY)"));
  }

  std::vector<int64_t> Items(const Db& db) {
    std::vector<int64_t> ids;
    auto rows = db.QueryContext(ctx_, "SELECT id FROM item ORDER BY id");
    EXPECT_TRUE(rows);
    // `rows` only tells whether the query succeeded and does not change here; the loop ends by the
    // break, on the last row or a failed step.
    while (rows) {
      auto more = rows->Next();
      EXPECT_TRUE(more);
      if (!more || !*more) break;
      int64_t id = 0;
      EXPECT_TRUE(rows->Scan(id));
      ids.push_back(id);
    }
    return ids;
  }
  base::Result<> Insert(const Db& tx, int64_t id) {
    BX_TRY(tx.ExecContext(ctx_, "INSERT INTO item (id) VALUES (?)", id));
    return base::Ok();
  }

  const base::Context ctx_ = base::Context::Background();
  base::LogCapture log_;
  testing::TempLibrary library_;
  // Last because its initializer uses both library_ and log_, which must outlive it.
  Db db_ = library_.Open(log_.logger());
};

TEST_F(SavepointTest, ARollbackUndoesOnlyWhatCameAfterItsBegin) {
  ASSERT_TRUE(Tx(db_, [&](const Db& tx) -> base::Result<> {
    BX_TRY(Insert(tx, 1));
    Savepoint outer = BX_TRY(Savepoint::Begin(*tx.tx()));
    BX_TRY(Insert(tx, 2));
    {
      Savepoint inner = BX_TRY(Savepoint::Begin(*tx.tx()));
      BX_TRY(Insert(tx, 3));
      // Both savepoints carry the same SQL name, so this reaches the innermost: 3 goes, while 2,
      // inserted under `outer`, stays.
      BX_TRY(inner.Rollback());
    }
    EXPECT_EQ(Items(tx), (std::vector<int64_t>{1, 2}));
    BX_TRY(outer.Release());
    {
      // Dropped open, as when an exception passes: rolled back.
      Savepoint dropped = BX_TRY(Savepoint::Begin(*tx.tx()));
      BX_TRY(Insert(tx, 4));
    }
    Savepoint kept = BX_TRY(Savepoint::Begin(*tx.tx()));
    BX_TRY(Insert(tx, 5));
    return kept.Release();
  }));
  // 3 was rolled back and 4 was dropped with its savepoint; 1, 2 and 5 were kept and committed.
  EXPECT_EQ(Items(db_), (std::vector<int64_t>{1, 2, 5}));
}

TEST_F(SavepointTest, AFailedStatementLeavesTheSavepointUsable) {
  ASSERT_TRUE(Tx(db_, [&](const Db& tx) -> base::Result<> {
    BX_TRY(Insert(tx, 1));
    Savepoint point = BX_TRY(Savepoint::Begin(*tx.tx()));
    BX_TRY(Insert(tx, 2));
    // Id 1 exists already, so this insert fails alone; the savepoint stays open and its rollback
    // then removes 2, leaving only 1.
    auto duplicate = Insert(tx, 1);
    EXPECT_TRUE(IsConstraintError(duplicate.error()));
    return point.Rollback();
  }));
  EXPECT_EQ(Items(db_), (std::vector<int64_t>{1}));
}

TEST_F(SavepointTest, AnEndedSavepointOrTransactionRefusesFurtherSteps) {
  std::shared_ptr<SqlTx> ended;
  ASSERT_TRUE(Tx(db_, [&](const Db& tx) -> base::Result<> {
    // Keeps the transaction object alive after Tx returns, so that the last Begin has an ended
    // transaction to ask.
    ended = tx.tx();
    Savepoint point = BX_TRY(Savepoint::Begin(*tx.tx()));
    BX_TRY(point.Release());
    // The first Release cleared the savepoint's pointer, so both calls are refused before any SQL
    // runs, though the transaction itself is still open.
    EXPECT_TRUE(point.Release().error().Is(ErrTxDone()));
    EXPECT_TRUE(point.Rollback().error().Is(ErrTxDone()));
    return base::Ok();
  }));
  auto late = Savepoint::Begin(*ended);
  ASSERT_FALSE(late);
  EXPECT_TRUE(late.error().Is(ErrTxDone()));
}

}  // namespace
}  // namespace brendolax::db
