#include "core/utils/sort_order.h"

#include <gtest/gtest.h>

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
      // A remainder just under a second rounds up through the double.
      {At(2021, 3, 15, 14, 25, 30, 999'999'999), 0, int64_t{3824807131} << 30},
      // Before 1900 the seconds are negative.
      {At(1899, 12, 31, 23, 59, 59), 0, -(int64_t{1} << 30)},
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

TEST(IsPrimaryKeyZeroTest, LooksOnlyAtTheIdBits) {
  EXPECT_TRUE(IsPrimaryKeyZero(int64_t{1} << 30));
  EXPECT_TRUE(IsPrimaryKeyZero(0));
  EXPECT_FALSE(IsPrimaryKeyZero((int64_t{1} << 30) + 5));
}

}  // namespace
}  // namespace brendolax::utils
