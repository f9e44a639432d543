#include "core/db/sql/pool.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/db/queries/open.h"
#include "core/db/queries/testing/temp_library.h"
#include "core/db/sql/run.h"

namespace brendolax::db {
namespace {

TEST(PoolTest, BorrowersBeyondTheLimitWaitForAConnection) {
  testing::TempLibrary library;
  auto pool =
      Pool::Open(library.path(), LibraryConnectionOptions(), {.max_open = 2, .max_idle = 1});
  auto first = pool->Acquire(base::Context::Background());
  auto second = pool->Acquire(base::Context::Background());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(pool->OpenConnections(), 2);

  auto timed = base::WithTimeout(base::Context::Background(), base::milliseconds(30));
  auto refused = pool->Acquire(timed.ctx);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(base::ErrDeadlineExceeded()));

  auto waiting = std::async(std::launch::async, [&] {
    return pool->ExecContext(base::Context::Background(), "SELECT 1");
  });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
  first->reset();
  EXPECT_TRUE(waiting.get());
  EXPECT_EQ(pool->OpenConnections(), 2);

  // Only max_idle connections stay open once every one is back.
  second->reset();
  EXPECT_EQ(pool->OpenConnections(), 1);
}

TEST(PoolTest, AConnectionLeftInsideATransactionIsNotReused) {
  testing::TempLibrary library;
  auto pool = Pool::Open(library.path(), LibraryConnectionOptions());
  {
    auto connection = pool->Acquire(base::Context::Background());
    ASSERT_TRUE(connection);
    ASSERT_TRUE(ExecOn(**connection, base::Context::Background(), "BEGIN", {}));
  }
  EXPECT_EQ(pool->OpenConnections(), 0);
}

}  // namespace
}  // namespace brendolax::db
