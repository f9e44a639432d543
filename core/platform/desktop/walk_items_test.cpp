#include "core/platform/desktop/walk_items.h"

#include <gtest/gtest.h>

#include <string>

namespace brendolax::platform {
namespace {

// Enough items to fill the small first block and several huge ones after it.
constexpr int kItems = 20'000;

std::string DateOf(int i) { return "2024-03-0" + std::to_string(9 - i % 7) + "T12:00:00Z"; }

int NumberOf(const LocalMediaItem& item) {
  const std::string& reference = item.LocalReference;
  return std::stoi(reference.substr(reference.rfind('/') + 1));
}

TEST(WalkItems, HandsOverEveryItemSortedByDateKeepingTheOrderFoundAmongEqualDates) {
  WalkItems found;
  for (int i = 0; i < kItems; ++i) {
    LocalMediaItem& item = found.Add();
    item.LocalReference = "/photos/a-long-enough-folder-name/" + std::to_string(i) + ".jpg";
    item.DateAdded = DateOf(i);
  }
  ASSERT_EQ(found.size(), static_cast<size_t>(kItems));
  const std::vector<LocalMediaItem> items = found.TakeSortedByDate();
  ASSERT_EQ(items.size(), static_cast<size_t>(kItems));
  EXPECT_EQ(found.size(), 0u);
  EXPECT_EQ(items.front().DateAdded, "2024-03-03T12:00:00Z");
  EXPECT_EQ(items.back().DateAdded, "2024-03-09T12:00:00Z");
  for (size_t i = 0; i < items.size(); ++i) {
    ASSERT_EQ(items[i].DateAdded, DateOf(NumberOf(items[i]))) << items[i].LocalReference;
    if (i == 0) continue;
    ASSERT_LE(items[i - 1].DateAdded, items[i].DateAdded) << i;
    if (items[i - 1].DateAdded == items[i].DateAdded) {
      ASSERT_LT(NumberOf(items[i - 1]), NumberOf(items[i])) << items[i].LocalReference;
    }
  }

  // Emptied, the store takes items again.
  found.Add().DateAdded = "b";
  found.Add().DateAdded = "a";
  const std::vector<LocalMediaItem> again = found.TakeSortedByDate();
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].DateAdded, "a");
}

}  // namespace
}  // namespace brendolax::platform
