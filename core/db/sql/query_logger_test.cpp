/*
 * Checks what the query log records and what it leaves out. The first two tests call the
 * formatting and logging functions directly, with a fake clock so that durations are exact. The
 * fixture then opens a real temporary library whose log goes to a capture, and its tests compare
 * the captured lines after running statements directly, through the runner and inside a
 * transaction.
 */
#include "core/db/sql/query_logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/fake_clock.h"
#include "core/base/testing/log_capture.h"
#include "core/db/queries/testing/temp_library.h"

namespace brendolax::db {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

TEST(FormatQueryTest, DropsTheNameLineAndJoinsTheRest) {
  // Inner indentation survives, so the second case has three blanks before "b". In the third the
  // only line is taken for the name line, and in the fourth the empty line leaves a leading blank.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"-- name: GetSetting :one\nSELECT value FROM settings WHERE key = ?\n",
       "SELECT value FROM settings WHERE key = ? "},
      {"-- name: X :many\nSELECT a,\n  b\nFROM t", "SELECT a,   b FROM t"},
      {"SELECT 1", ""},
      {"-- name: Y :exec\n\nDELETE FROM t", " DELETE FROM t"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatQuery(c.in), c.out) << c.in;
}

TEST(LogDbQueryTest, SlowMeansMoreThanAHundredWholeMilliseconds) {
  base::FakeClock clock;
  base::LogCapture log;
  const Arg args[] = {Arg("gridGrouping"), Arg(3)};
  const char* query = "-- name: GetSetting :one\nSELECT value FROM settings WHERE key = ?\n";

  base::SteadyTime start = clock.SteadyNow();
  // The two advances sit on either side of the limit: 100.9 ms is cut to 100 and stays at DEBUG,
  // 101 ms is the first whole value to warn.
  clock.Advance(base::microseconds(100'900));
  LogDbQuery(clock, start, log.logger(), query, args);
  start = clock.SteadyNow();
  clock.Advance(base::milliseconds(101));
  LogDbQuery(clock, start, log.logger(), query, args);

  EXPECT_THAT(log.Lines(),
              ElementsAre(AllOf(HasSubstr("level=DEBUG"), HasSubstr(std::string(kQueryMessage)),
                                HasSubstr("duration=100.9ms"),
                                HasSubstr("query=\"SELECT value FROM settings WHERE key = ? \""),
                                HasSubstr("args=\"[gridGrouping 3]\"")),
                          AllOf(HasSubstr("level=WARN"), HasSubstr(std::string(kSlowQueryMessage)),
                                HasSubstr("duration=101ms"))));
  // Sizes count UTF-8 bytes, not visible characters: the shorter message is one symbol of 4 bytes
  // and two selectors of 3 each.
  EXPECT_EQ(kSlowQueryMessage.size(), 30u);
  EXPECT_EQ(kQueryMessage.size(), 10u);
}

class QueryLoggingTest : public ::testing::Test {
 protected:
  const base::Context ctx_ = base::Context::Background();
  base::LogCapture log_;
  testing::TempLibrary library_;
  // Declared last because it is built from the log and the library; it is also destroyed first,
  // while both still exist.
  Db db_ = library_.Open(log_.logger());
};

TEST_F(QueryLoggingTest, OnlyGeneratedStatementsOutsideTransactionsAreLogged) {
  ASSERT_TRUE(db_.ExecContext(ctx_, "CREATE TABLE t (x)"));
  ASSERT_TRUE(db_.QueryContext(ctx_, "SELECT x FROM t"));
  ASSERT_TRUE(db_.Runner().PrepareContext(ctx_, "SELECT x FROM t"));
  EXPECT_THAT(log_.Lines(), IsEmpty());

  ASSERT_TRUE(
      db_.Runner().ExecContext(ctx_, "-- name: AddX :exec\nINSERT INTO t (x) VALUES (?)", 5));
  EXPECT_THAT(log_.Lines(),
              ElementsAre(AllOf(HasSubstr("level=DEBUG"),
                                HasSubstr("query=\"INSERT INTO t (x) VALUES (?)\""))));

  ASSERT_TRUE(Tx(db_, [&](const Db& tx) -> base::Result<> {
    BX_TRY(tx.Runner().ExecContext(ctx_, "-- name: AddX :exec\nINSERT INTO t (x) VALUES (?)", 6));
    return base::Ok();
  }));
  // The one record is the insert made before the transaction; the one inside added none.
  EXPECT_THAT(log_.Lines(), SizeIs(1));
}

TEST_F(QueryLoggingTest, AFailingStatementIsLoggedAndItsErrorReturned) {
  auto failed = db_.Runner().QueryContext(ctx_, "-- name: Bad :many\nSELECT * FROM missing");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "no such table: missing");
  EXPECT_THAT(log_.Lines(), ElementsAre(HasSubstr("query=\"SELECT * FROM missing\"")));
}

}  // namespace
}  // namespace brendolax::db
