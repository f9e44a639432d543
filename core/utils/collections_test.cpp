// The generic helpers over lists and maps.
#include "core/utils/collections.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace brendolax::utils {
namespace {

TEST(CollectionsTest, MapsListsAndMaps) {
  const std::vector<int> list{1, 2, 3};
  EXPECT_EQ(Map(list, [](int v) { return v * 2; }), (std::vector<int>{2, 4, 6}));

  // The callback rejects 1, so MapError returns before it reaches 2 or 3. The message "odd 1"
  // rather than "odd 3" shows that the first failure ends the walk.
  const auto halves = MapError(list, [](int v) -> base::Result<int> {
    if (v % 2) return base::Error("odd " + std::to_string(v));
    return v / 2;
  });
  ASSERT_FALSE(halves);
  EXPECT_EQ(halves.error().Message(), "odd 1");
  EXPECT_EQ(
      MapError(std::vector<int>{2, 4}, [](int v) -> base::Result<int> { return v / 2; }).value(),
      (std::vector<int>{1, 2}));

  const std::map<std::string, int> m{{"a", 1}, {"b", 2}};
  EXPECT_EQ(MapMap(m, [](int v) { return std::to_string(v); }),
            (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(MapToSlice(m), (std::vector<int>{1, 2}));
}

TEST(CollectionsTest, WindowsAndLast) {
  const std::vector<int> list{0, 1, 2, 3, 4};
  // std::span has no operator==, so the window is copied into a vector before it is compared.
  const auto window = [&](size_t start, size_t size) {
    const auto w = SliceWindow(list, start, size);
    return std::vector<int>(w.begin(), w.end());
  };
  EXPECT_EQ(window(1, 2), (std::vector<int>{1, 2}));
  // Five elements from index 3 leave two, so the size is cut from 1000 to min(1000, 5 - 3) = 2.
  EXPECT_EQ(window(3, 1000), (std::vector<int>{3, 4}));
  EXPECT_TRUE(window(5, 2).empty());
  // A start beyond the end must return early, because 5 - 9 in size_t would wrap to a huge count.
  EXPECT_TRUE(window(9, 2).empty());

  EXPECT_EQ(Last(std::vector<std::string>{}), nullptr);
  const std::vector<std::string> texts{"a", "b"};
  EXPECT_EQ(Last(texts), &texts[1]);
}

TEST(CollectionsTest, ClosesEveryReader) {
  struct Reader {
    int* closed;
    base::Result<> Close() {
      ++*closed;
      return base::Ok();
    }
  };
  int closed = 0;
  std::map<int, Reader> readers{{1, {&closed}}, {2, {&closed}}};
  CloseAllMap(readers);
  std::map<int, std::unique_ptr<Reader>> owned;
  owned[1] = std::make_unique<Reader>(Reader{&closed});
  owned[2] = nullptr;
  CloseAllMap(owned);
  // Two readers held by value plus one owned reader make 3; the null pointer is skipped.
  EXPECT_EQ(closed, 3);
}

}  // namespace
}  // namespace brendolax::utils
