#include "core/db/sql/pool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <thread>
#include <vector>

#include "core/base/testing/log_capture.h"
#include "core/db/queries/open.h"
#include "core/db/queries/testing/temp_library.h"
#include "core/db/sql/run.h"

namespace brendolax::db {
namespace {

using ::testing::HasSubstr;

TEST(PoolTest, BorrowersBeyondTheLimitWaitForAConnection) {
  testing::TempLibrary library;
  auto pool =
      Pool::Open(library.path(), LibraryConnectionOptions(), {.max_open = 2, .max_idle = 1});
  auto first = pool->Acquire(base::Context::Background());
  auto second = pool->Acquire(base::Context::Background());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(pool->OpenConnections(), 2);

  // Another thread waits; this one, holding connections already, would not.
  auto refused = std::async(std::launch::async, [&] {
                   auto timed =
                       base::WithTimeout(base::Context::Background(), base::milliseconds(30));
                   return pool->Acquire(timed.ctx);
                 }).get();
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

TEST(PoolTest, AThreadHoldingAConnectionGetsASecondBeyondTheLimit) {
  testing::TempLibrary library;
  constexpr int kThreads = 4;
  auto pool =
      Pool::Open(library.path(), LibraryConnectionOptions(), {.max_open = kThreads, .max_idle = 1});
  // The first connection turns the new file to WAL, as opening the library does; several
  // first connections switching the journal mode at once can refuse each other at once.
  ASSERT_TRUE(pool->Ping(base::Context::Background()));
  // Every thread holds a connection before any asks for its second: with a plain limit
  // each would wait for the others for ever.
  std::latch all_hold(kThreads);
  std::vector<std::future<bool>> done;
  for (int i = 0; i < kThreads; ++i) {
    done.push_back(std::async(std::launch::async, [&] {
      auto held = pool->Acquire(base::Context::Background());
      all_hold.arrive_and_wait();
      auto second = pool->Acquire(base::Context::Background());
      return held.has_value() && second.has_value();
    }));
  }
  for (auto& d : done) EXPECT_TRUE(d.get());
  EXPECT_LE(pool->OpenConnections(), 1);
}

// A thread holding a connection hands a read to another and joins it: with every
// connection lent, the other's wait must end even without a deadline of its own.
TEST(PoolTest, AWaitForAConnectionEndsWithTheBackgroundContextToo) {
  testing::TempLibrary library;
  auto pool = Pool::Open(library.path(), LibraryConnectionOptions(),
                         {.max_open = 1, .max_idle = 1, .max_wait = base::milliseconds(20)});
  auto held = pool->BeginTx(base::Context::Background(), TxMode::kDeferred);
  ASSERT_TRUE(held);
  base::LogCapture log;
  const base::Logger before = base::DefaultLogger();
  base::SetDefaultLogger(log.logger());
  auto handed = std::async(std::launch::async, [&] {
    return pool->ExecContext(base::Context::Background(), "SELECT 1");
  });
  const bool ended = handed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(ended) << "the handed read still waits";
  if (!ended) {
    ASSERT_TRUE((*held)->Rollback());  // lets it go on, for the join
  }
  EXPECT_TRUE(handed.get());
  base::SetDefaultLogger(before);
  EXPECT_THAT(log.Text(), HasSubstr("opening one beyond the limit"));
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
