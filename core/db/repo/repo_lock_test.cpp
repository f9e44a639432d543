#include "core/db/repo/repo_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace brendolax::db {
namespace {

// Spins until `condition` holds; the test fails after five seconds.
template <class F>
bool Eventually(F condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(RepoLockTest, ReadersShareTheLockAndWritersExcludeThem) {
  RepoLock lock;
  std::shared_lock first(lock);
  EXPECT_TRUE(lock.try_lock_shared());
  lock.unlock_shared();
  EXPECT_FALSE(lock.try_lock());
  first.unlock();
  std::unique_lock writer(lock);
  EXPECT_FALSE(lock.try_lock_shared());
}

TEST(RepoLockTest, AWaitingWriterKeepsNewReadersOut) {
  RepoLock lock;
  std::shared_lock reader(lock);
  std::atomic<bool> written = false;
  std::thread writer([&] {
    std::unique_lock exclusive(lock);
    written = true;
  });
  // Once the writer waits, a new reader is refused although a reader holds the lock.
  EXPECT_TRUE(Eventually([&] {
    if (!lock.try_lock_shared()) return true;
    lock.unlock_shared();
    return false;
  }));
  EXPECT_FALSE(written);
  reader.unlock();
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_TRUE(lock.try_lock_shared());
  lock.unlock_shared();
}

}  // namespace
}  // namespace brendolax::db
