/*
 * Follows one user through a lookup that finds nothing, an insert, a rename by a second insert and
 * a final lookup, all on one migrated library. The steps build on each other, so their order
 * matters.
 */
#include "core/db/queries/user_queries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/db/queries/testing/table_library.h"
#include "core/db/sql/testing/sql_matchers.h"

namespace brendolax::db {
namespace {

using testing::FailsWithNoRows;
using testing::TableLibrary;

base::Context Bg() { return base::Context::Background(); }

TEST(UserQueriesTest, AUserIsInsertedOnceAndRenamedAfterwards) {
  TableLibrary lib;
  EXPECT_THAT(lib.q().FindUserById(Bg(), 77), FailsWithNoRows());
  auto first = lib.q().InsertUser(Bg(), {.remote_id = 77, .first_name = "Ann", .last_name = "Lee"});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->remote_id, 77);
  EXPECT_EQ(first->first_name, "Ann");
  EXPECT_EQ(first->last_name, "Lee");

  // The same remote_id with new names takes the conflict branch, and the returned row must already
  // carry them.
  auto renamed =
      lib.q().InsertUser(Bg(), {.remote_id = 77, .first_name = "Anna", .last_name = "Li"});
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->first_name, "Anna");
  EXPECT_EQ(renamed->last_name, "Li");
  // A second user shows that the update touches its own row only.
  ASSERT_TRUE(lib.q().InsertUser(Bg(), {.remote_id = 78, .first_name = "Bo", .last_name = "Ng"}));

  auto found = lib.q().FindUserById(Bg(), 77);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first_name, "Anna");
  EXPECT_EQ(found->last_name, "Li");
  // Three inserts for two ids leave two rows.
  EXPECT_EQ(lib.Count("user"), 2);
}

}  // namespace
}  // namespace brendolax::db
