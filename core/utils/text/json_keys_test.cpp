/*
 * Checks the decimal reader at both ends of the int64_t range and on texts it must refuse.
 */
#include "core/utils/text/json_keys.h"

#include <gtest/gtest.h>

#include <limits>

namespace brendolax::utils {
namespace {

TEST(JsonKeysTest, ParsesSignedDecimalsOnly) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  EXPECT_EQ(ParseDecimal("12"), 12);
  EXPECT_EQ(ParseDecimal("+4"), 4);
  EXPECT_EQ(ParseDecimal("-3"), -3);
  EXPECT_EQ(ParseDecimal("9223372036854775807"), kMax);
  EXPECT_EQ(ParseDecimal("-9223372036854775808"), kMin);
  // The last text is one above the largest value, although the same digits are accepted above with
  // a minus sign.
  for (std::string_view bad : {"", "-", "+-1", " 1", "1a", "1.5", "9223372036854775808"}) {
    EXPECT_EQ(ParseDecimal(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace brendolax::utils
