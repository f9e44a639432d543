#include "core/utils/number/sort_order.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>

namespace brendolax::utils {
namespace {

base::Time At(int year, int month, int day, int hour, int minute, int second, int nanos = 0) {
  return base::Time::FromCivil(year, month, day, hour, minute, second, nanos, 0);
}

TEST(CalculateOrderTest, PutsWholeSecondsSince1900AboveTheId) {
  const struct {
    base::Time t;
    int64_t id;
    int64_t key;
  } cases[] = {
      {At(1900, 1, 1, 0, 0, 1), 5, (int64_t{1} << 30) + 5},
      {At(1900, 1, 1, 0, 0, 0, 999'000'000), 5, 5},
      {At(1900, 1, 1, 0, 0, 0), 0, 0},
      // 2021-03-15T14:25:30Z is 3824807130 seconds after 1900.
      {At(2021, 3, 15, 14, 25, 30), 42, (int64_t{3824807130} << 30) | 42},
      // The same instant shown in another zone has the same key.
      {At(2021, 3, 15, 14, 25, 30).In(3600), 42, (int64_t{3824807130} << 30) | 42},
      // An id of 2^30 or more runs into the seconds.
      {At(1900, 1, 1, 0, 0, 0), int64_t{1} << 30, int64_t{1} << 30},
      // The seconds round down, so a key never reaches the next second's range.
      {At(2021, 3, 15, 14, 25, 30, 999'999'999), 0, int64_t{3824807130} << 30},
      // Before 1900 the seconds are negative, and a fraction still rounds down.
      {At(1899, 12, 31, 23, 59, 59), 0, -(int64_t{1} << 30)},
      {At(1899, 12, 31, 23, 59, 59, 500'000'000), 0, -(int64_t{1} << 30)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CalculateOrder(c.t, c.id), c.key) << c.t.FormatRFC3339();
  }
}

TEST(CalculateOrderTest, FarFutureTimesClampInsteadOfTurningNegative) {
  const int64_t largest = ((int64_t{1} << 33) - 1) << 30;
  EXPECT_EQ(CalculateOrder(At(9999, 12, 31, 23, 59, 59), 0), largest);
  EXPECT_EQ(CalculateOrder(At(2200, 1, 1, 0, 0, 0), 7), largest | 7);
  // The last second that fits keeps its own key.
  const base::Time last = At(1900, 1, 1, 0, 0, 0).Add(base::seconds((int64_t{1} << 33) - 1));
  EXPECT_EQ(CalculateOrder(last, 0), largest);
  EXPECT_LT(CalculateOrder(last.Add(base::seconds(-1)), 0), largest);
  EXPECT_GT(CalculateOrder(At(9999, 1, 1, 0, 0, 0), 0), CalculateOrder(At(2100, 1, 1, 0, 0, 0), 0));
}

TEST(CalculateOrderTest, EveryTimeGetsAKeyInOrder) {
  const int64_t smallest = std::numeric_limits<int64_t>::min();
  const base::Time first = At(1900, 1, 1, 0, 0, 0).Add(base::seconds(-(int64_t{1} << 33)));
  // Ascending, from the earliest time there is: none may wrap past a later one.
  const base::Time times[] = {
      base::Time::FromUnix(std::numeric_limits<int64_t>::min()),
      base::Time(),             // 0001-01-01, the zero time
      At(1601, 1, 1, 0, 0, 0),  // the FILETIME epoch, a camera's zero date
      At(1608, 6, 1, 0, 0, 0),  // beyond a nanosecond count since 1900
      first.Add(base::seconds(-1)),
      first,  // the first second the key holds
      first.Add(base::seconds(1)),
      At(1899, 12, 31, 23, 59, 59, 500'000'000),
      At(1900, 1, 1, 0, 0, 0),
      At(2024, 5, 1, 12, 0, 0),
      At(9999, 12, 31, 23, 59, 59),
      base::Time::FromUnix(std::numeric_limits<int64_t>::max()),
  };
  for (size_t i = 1; i < std::size(times); ++i) {
    EXPECT_LE(CalculateOrder(times[i - 1], 7), CalculateOrder(times[i], 7))
        << times[i - 1].FormatRFC3339() << " then " << times[i].FormatRFC3339();
  }
  // Outside the range a time takes the nearer bound; inside, each second its own key.
  EXPECT_EQ(CalculateOrder(At(1601, 1, 1, 0, 0, 0), 7), smallest | 7);
  EXPECT_EQ(CalculateOrder(base::Time(), 0), smallest);
  EXPECT_EQ(CalculateOrder(first, 0), smallest);
  EXPECT_LT(CalculateOrder(first, 0), CalculateOrder(first.Add(base::seconds(1)), 0));
  EXPECT_TRUE(IsWithinSortOrderRange(first));
  EXPECT_FALSE(IsWithinSortOrderRange(first.Add(base::seconds(-1))));
  EXPECT_FALSE(IsWithinSortOrderRange(At(1601, 1, 1, 0, 0, 0)));
  EXPECT_TRUE(IsWithinSortOrderRange(At(2172, 3, 15, 12, 56, 31)));
  EXPECT_FALSE(IsWithinSortOrderRange(At(2172, 3, 15, 12, 56, 32)));
}

TEST(IsPrimaryKeyZeroTest, LooksOnlyAtTheIdBits) {
  EXPECT_TRUE(IsPrimaryKeyZero(int64_t{1} << 30));
  EXPECT_TRUE(IsPrimaryKeyZero(0));
  EXPECT_FALSE(IsPrimaryKeyZero((int64_t{1} << 30) + 5));
}

}  // namespace
}  // namespace brendolax::utils
