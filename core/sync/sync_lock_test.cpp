/*
 * Checks that SyncLock lets in one holder at a time and that a caller whose context ends leaves
 * with the context's error. Where a caller has to wait, it does so on a second thread while the
 * test thread keeps the first hold.
 */
#include "core/sync/sync_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace brendolax::sync {
namespace {

TEST(SyncLock, ASecondHolderWaitsUntilTheFirstReleases) {
  SyncLock lock;
  std::optional<SyncLock::Held> first(lock.Acquire(base::Context::Background()).value());
  std::atomic<bool> second_in = false;
  std::promise<void> waiting;
  std::thread second([&] {
    waiting.set_value();
    auto held = lock.Acquire(base::Context::Background());
    EXPECT_TRUE(held);
    second_in = true;
  });
  waiting.get_future().wait();
  // The promise tells only that the second thread has started, not that it waits already. The
  // check holds either way, since nobody gets in before the reset below.
  EXPECT_FALSE(second_in);
  first.reset();
  second.join();
  EXPECT_TRUE(second_in);
  // Released again on the way out.
  EXPECT_TRUE(lock.Acquire(base::Context::Background()));
}

TEST(SyncLock, AWaiterWhoseContextEndsGivesUpWithItsError) {
  SyncLock lock;
  auto first = lock.Acquire(base::Context::Background());
  ASSERT_TRUE(first);
  base::CancellableContext waiting = base::WithCancel(base::Context::Background());
  auto result = std::async(std::launch::async, [&] { return lock.Acquire(waiting.ctx); });
  // The cancel may come before or after the waiter falls asleep; both must end in the same error.
  waiting.cancel();
  const auto second = result.get();
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().Is(base::ErrCanceled()));
}

TEST(SyncLock, AnEndedContextNeverTakesTheLock) {
  SyncLock lock;
  base::CancellableContext ended = base::WithCancel(base::Context::Background());
  ended.cancel();
  const auto held = lock.Acquire(ended.ctx);
  ASSERT_FALSE(held);
  EXPECT_TRUE(held.error().Is(base::ErrCanceled()));
  // It was not left taken.
  EXPECT_TRUE(lock.Acquire(base::Context::Background()));
}

}  // namespace
}  // namespace brendolax::sync
