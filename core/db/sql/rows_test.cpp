/*
 * Checks how column values become C++ values when a row is scanned: numeric text, text that is no
 * number, and stored times that do not parse. Single values go through a helper that wraps a SQL
 * expression in a SELECT and scans its one column, so a failure can be matched against the column
 * name "v". The time test instead fills a table and steps through it by hand, with the default
 * logger replaced so that the logged lines can be counted.
 */
#include "core/db/sql/rows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/testing/log_capture.h"
#include "core/db/queries/open.h"
#include "core/db/queries/testing/temp_library.h"
#include "core/db/sql/pool.h"

namespace brendolax::db {
namespace {

using ::testing::HasSubstr;

class RowsTest : public ::testing::Test {
 protected:
  // Scans the one value `expr` selects, as column "v", into a T.
  template <class T>
  base::Result<T> One(std::string_view expr) {
    T value{};
    BX_TRY(
        pool_->QueryRowContext(base::Context::Background(), "SELECT " + std::string(expr) + " AS v")
            .Scan(value));
    return value;
  }

  testing::TempLibrary library_;
  // Declared after library_, since its initializer takes the path from there; members are
  // destroyed in reverse, so this reference to the pool goes first.
  std::shared_ptr<Pool> pool_ = Pool::Open(library_.path(), LibraryConnectionOptions());
};

TEST_F(RowsTest, NumericTextReadsAsItsNumber) {
  EXPECT_EQ(One<int64_t>("'-12'"), -12);
  EXPECT_EQ(One<int>("'7'"), 7);
  EXPECT_EQ(One<bool>("'true'"), true);
  EXPECT_EQ(One<bool>("'0'"), false);
  // An integer here, not text: a bool also takes numbers other than 0 and 1.
  EXPECT_EQ(One<bool>("2"), true);
}

TEST_F(RowsTest, TextThatIsNoNumberIsAScanErrorNamingTheColumn) {
  const auto error = [](const auto& failed) {
    return failed ? std::string("no error") : failed.error().Message();
  };
  // '12abc' must fail although it starts with digits, and 3000000000 is a valid integer that
  // exceeds a 32-bit int's 2147483647; both give the same message as plain words.
  for (const std::string& message :
       {error(One<int64_t>("'abc'")), error(One<int64_t>("''")), error(One<int64_t>("'12abc'")),
        error(One<int>("'x'")), error(One<int>("3000000000")), error(One<bool>("'yes'"))}) {
    EXPECT_THAT(message, HasSubstr("sql: Scan error on column index 0, name \"v\": converting"));
  }
}

TEST_F(RowsTest, ATimeThatDoesNotParseReadsAsAbsentOrZeroAndIsLoggedOncePerRow) {
  const base::Context ctx = base::Context::Background();
  ASSERT_TRUE(pool_->ExecContext(ctx, R"sql(
      CREATE TABLE t (id INTEGER PRIMARY KEY, ts TEXT);
      INSERT INTO t VALUES (1, '2024-05-01 10:00:00+00:00'), (2, 'garbage'), (3, NULL);)sql"));
  base::LogCapture log;
  const base::Logger before = base::DefaultLogger();
  base::SetDefaultLogger(log.logger());
  for (int round = 0; round < 2; ++round) {
    auto rows = pool_->QueryContext(ctx, "SELECT id, ts FROM t ORDER BY id");
    ASSERT_TRUE(rows);
    std::vector<std::optional<base::Time>> times;
    while (*rows->Next()) {
      int64_t id = 0;
      // emplace_back returns the new element, so Scan writes straight into the vector and a row
      // without a usable time still keeps its place.
      ASSERT_TRUE(rows->Scan(id, times.emplace_back()));
    }
    EXPECT_EQ(times,
              (std::vector<std::optional<base::Time>>{
                  base::Time::FromCivil(2024, 5, 1, 10, 0, 0, 0, 0), std::nullopt, std::nullopt}));
  }
  // A time that must be there reads as the zero time: the row loses that field, the
  // list it is read in goes on.
  auto rows = pool_->QueryContext(ctx, "SELECT id, ts FROM t WHERE ts IS NOT NULL ORDER BY id");
  ASSERT_TRUE(rows);
  std::vector<base::Time> required;
  while (*rows->Next()) {
    int64_t id = 0;
    ASSERT_TRUE(rows->Scan(id, required.emplace_back()));
  }
  EXPECT_EQ(required, (std::vector<base::Time>{base::Time::FromCivil(2024, 5, 1, 10, 0, 0, 0, 0),
                                               base::Time()}));
  base::SetDefaultLogger(before);
  // Row 2 is scanned three times, twice as an optional and once as a required time, yet leaves one
  // line; the NULL of row 3 adds none.
  ASSERT_EQ(log.Lines().size(), 1u) << log.Text();
  EXPECT_THAT(log.Text(), HasSubstr("stored time does not parse"));
  EXPECT_THAT(log.Text(), HasSubstr("id=2"));
  // NULL where a time must be is no damaged value but a wrong statement.
  base::Time none;
  EXPECT_FALSE(pool_->QueryRowContext(ctx, "SELECT ts FROM t WHERE id = 3").Scan(none));
}

}  // namespace
}  // namespace brendolax::db
