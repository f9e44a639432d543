/*
 * Checks the map's writes on one thread, then two maps sharing a thread's view, then four readers
 * beside one writer.
 */
#include "core/db/repo/read_mostly_map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace brendolax::db {
namespace {

TEST(ReadMostlyMapTest, PutEraseAndClear) {
  ReadMostlyMap<std::string, std::optional<std::string>> map;
  EXPECT_EQ(map.Get("a"), std::nullopt);
  map.Put("a", "1");
  map.Put("b", std::nullopt);
  EXPECT_EQ(map.Get("a"), std::optional<std::optional<std::string>>("1"));
  // A stored empty value is an entry, not a missing one.
  ASSERT_TRUE(map.Get("b").has_value());
  EXPECT_EQ(*map.Get("b"), std::nullopt);
  // A string_view finds the string key without a conversion, as the map compares with std::less<>.
  map.Erase(std::string_view("a"));
  EXPECT_EQ(map.Get("a"), std::nullopt);
  map.Clear();
  EXPECT_EQ(map.Get("b"), std::nullopt);
}

// Both maps stand at version 1 and share the thread's one view, so only the serial tells them
// apart; without it the second read would give 10.
TEST(ReadMostlyMapTest, MapsOfOneTypeReadOnOneThreadStayApart) {
  ReadMostlyMap<int64_t, int> first, second;
  first.Put(1, 10);
  second.Put(1, 20);
  EXPECT_EQ(first.Get(1), 10);
  EXPECT_EQ(second.Get(1), 20);
  EXPECT_EQ(first.Get(1), 10);
}

TEST(ReadMostlyMapTest, ReadersOnOtherThreadsSeeEveryWrite) {
  ReadMostlyMap<int64_t, int64_t> map;
  map.Put(0, 0);
  std::atomic<bool> done = false;
  std::atomic<bool> went_back = false;
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      int64_t last = 0;
      while (!done) {
        // Key 0 is stored before the readers start, so -1 would mean a lost entry and counts as
        // going back.
        const int64_t now = map.Get(0).value_or(-1);
        if (now < last) went_back = true;
        last = now;
      }
      // After the writer is done every reader sees its last value.
      if (map.Get(0) != 1000) went_back = true;
    });
  }
  for (int64_t i = 1; i <= 1000; ++i) map.Put(0, i);
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_FALSE(went_back);
}

}  // namespace
}  // namespace brendolax::db
