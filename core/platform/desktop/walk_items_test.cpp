/*
 * Checks that items added one at a time come back sorted by date, with equal dates in the order
 * they were added, and that the store is empty and usable afterwards. One test adds enough items
 * to span several blocks. The other takes small sets of dates that exercise the sort's shortcuts,
 * the shared start and the eight-byte number after it, and compares the result with a plain stable
 * sort of the texts.
 */
#include "core/platform/desktop/walk_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace brendolax::platform {
namespace {

// Enough items to fill the small first block and several huge ones after it.
constexpr int kItems = 20'000;

// Gives seven dates in turn, from the 9th down to the 3rd: 0 gives "2024-03-09", 6 gives
// "2024-03-03" and 7 the 9th again. Items mostly arrive in falling order and thousands share each
// date, so both the sort and its stability are put to work.
std::string DateOf(int i) { return "2024-03-0" + std::to_string(9 - i % 7) + "T12:00:00Z"; }

// stoi stops at the dot, so ".../42.jpg" gives 42.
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
    // Date and reference were set from the same number, so a mismatch means the fields of two
    // items got mixed.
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

// The order is that of the texts byte by byte, whatever start the dates share and
// wherever past it they differ: within eight bytes of it, beyond them, or where one ends.
TEST(WalkItems, SortsAsTheTextsCompare) {
  // In the first set 18 characters are shared, and "5.5Z" sorts before "5Z" because '.' is below
  // 'Z'. In the third nothing is shared, and the three texts that start with "abcdefgh" have equal
  // eight-byte numbers, so the texts themselves decide. In "same" the shared start is the whole
  // date, and only the order found is left.
  const std::vector<std::vector<std::string>> sets = {
      {"2024-03-05T12:00:05Z", "2024-03-05T12:00:05.5Z", "2024-03-05T12:00:05Z",
       "2024-03-05T12:00:04.999999999Z"},
      {"2024-03-05T12:00:00.000000002Z", "2024-03-05T12:00:00.000000001Z",
       "2024-03-05T12:00:00.0000000011Z", "2024-03-05T12:00:00.00000000Z"},
      {"b", "", "ab", "a", "", "abcdefghij", "abcdefghi", "abcdefgh"},
      {"same", "same", "same"},
      {"only"},
  };
  for (const std::vector<std::string>& dates : sets) {
    WalkItems found;
    for (size_t i = 0; i < dates.size(); ++i) {
      LocalMediaItem& item = found.Add();
      item.DateAdded = dates[i];
      item.LocalReference = "/p/" + std::to_string(i);
    }
    // References travel with the dates, so equal dates in the wrong order fail the comparison too.
    std::vector<std::pair<std::string, std::string>> want;
    for (size_t i = 0; i < dates.size(); ++i)
      want.emplace_back(dates[i], "/p/" + std::to_string(i));
    std::stable_sort(want.begin(), want.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::string, std::string>> got;
    for (const LocalMediaItem& item : found.TakeSortedByDate()) {
      got.emplace_back(item.DateAdded, item.LocalReference);
    }
    EXPECT_EQ(got, want) << dates.front();
  }
}

}  // namespace
}  // namespace brendolax::platform
