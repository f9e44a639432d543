/*
 * Pins the text of byte counts at the unit boundaries, at both ends of the range and past the last
 * unit.
 */
#include "core/utils/number/byte_size.h"

#include <gtest/gtest.h>

namespace brendolax::utils {
namespace {

TEST(FormatBytesTest, WritesBase1024WithOneDecimalBelowTen) {
  // 1048575 / 1024 rounds to 1024.0, but the unit was chosen before rounding.
  const struct {
    int64_t n;
    const char* text;
  } cases[] = {
      {-5, "-5 B"},
      {0, "0 B"},
      {9, "9 B"},
      {10, "10 B"},
      {1023, "1023 B"},
      {1024, "1 kB"},
      {1536, "1.5 kB"},
      {10240, "10 kB"},
      {1000000, "977 kB"},
      {1048575, "1024 kB"},  // rounds up to the next unit's size without switching
      {1048576, "1 MB"},
      {123456789, "118 MB"},
      {int64_t{1} << 30, "1 GB"},
      {int64_t{1} << 40, "1 TB"},
      {int64_t{1} << 50, "1 PB"},
      {int64_t{1} << 60, "1 EB"},
      {INT64_MAX, "8 EB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatBytes(c.n), c.text) << c.n;
  }
}

TEST(HumanBytesTest, StaysInTheLastUnitItHas) {
  static constexpr std::string_view kUnits[] = {"B", "k"};
  // The logarithm gives exponent 2, clamped to 1, the last index, so 5000000 / 1000 = 5000.
  EXPECT_EQ(HumanBytes(5'000'000, kUnits, 1000), "5000 k");
}

}  // namespace
}  // namespace brendolax::utils
