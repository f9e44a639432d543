/*
 * Checks when the filler of a lazily computed value runs, by counting its calls, and that readers
 * on several threads share one result. In two of the tests the value is the fill count itself, so
 * reading it tells which filling produced it.
 */
#include "core/cache/value_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace brendolax::cache {
namespace {

using Buckets = std::vector<std::string>;

TEST(ValueCacheTest, ConcurrentFirstReadsFillOnceAndShareTheValue) {
  std::atomic<int> fills = 0;
  ValueCache<Buckets> cache([&] {
    ++fills;
    return std::make_shared<const Buckets>(Buckets{"Camera", "Screenshots"});
  });
  std::vector<std::shared_ptr<const Buckets>> got(16);
  std::vector<std::thread> threads;
  // Each thread writes its own slot, and the slots are read after the joins, so `got` needs no
  // lock.
  for (auto& slot : got) threads.emplace_back([&] { slot = cache.Get(); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(fills, 1);
  // Compares addresses, not contents: equal copies would not pass.
  for (const auto& value : got) EXPECT_EQ(value.get(), got[0].get());
  EXPECT_EQ(got[0]->at(1), "Screenshots");
}

TEST(ValueCacheTest, InvalidateAndRefreshFillAgain) {
  int fills = 0;
  ValueCache<int> cache([&] { return std::make_shared<const int>(++fills); });
  EXPECT_EQ(*cache.Get(), 1);
  cache.Invalidate();
  EXPECT_EQ(*cache.Get(), 2);
  EXPECT_EQ(*cache.Get(), 2);
  cache.Refresh();
  EXPECT_EQ(fills, 3) << "a refresh fills even when a value is present";
  EXPECT_EQ(*cache.Get(), 3);
}

TEST(ValueCacheTest, AFillerWithoutAValueLeavesTheCacheUnfilled) {
  int fills = 0;
  ValueCache<int> cache([&]() -> std::shared_ptr<const int> {
    // Calls 1 and 2 return null and must not be remembered; call 3 gives 7, which then stays.
    return ++fills < 3 ? nullptr : std::make_shared<const int>(7);
  });
  EXPECT_EQ(cache.Get(), nullptr);
  EXPECT_EQ(cache.Get(), nullptr);
  EXPECT_EQ(*cache.Get(), 7);
  EXPECT_EQ(*cache.Get(), 7);
  EXPECT_EQ(fills, 3);
}

TEST(ValueCacheTest, ReadsInvalidationsAndRefreshesMayMeet) {
  std::atomic<int> fills = 0;
  ValueCache<int> cache([&] { return std::make_shared<const int>(++fills); });
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        if (t == 0 && i % 10 == 0) cache.Invalidate();
        if (t == 1 && i % 25 == 0) cache.Refresh();
        // Get copies the pointer while holding the lock, so an Invalidate just afterwards cannot
        // turn the result null.
        EXPECT_NE(cache.Get(), nullptr);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_LE(*cache.Get(), fills.load());
}

}  // namespace
}  // namespace brendolax::cache
