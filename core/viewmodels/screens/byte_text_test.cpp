#include "core/viewmodels/screens/byte_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "core/utils/number/byte_size.h"

namespace brendolax::screens {
namespace {

// The queue skips formatting whenever the key stays, so a key must never stand for two
// texts: neighbouring counts with one key read alike, across every unit.
TEST(ByteTextTest, OneKeyAlwaysReadsAsOneText) {
  std::vector<int64_t> starts = {0};
  for (int64_t unit = 1; unit > 0 && unit <= std::numeric_limits<int64_t>::max() / 1024;
       unit *= 1024) {
    for (int64_t k : {1, 9, 10, 99, 100, 512, 1000, 1023}) starts.push_back(unit * k);
  }
  for (int64_t start : starts) {
    for (int64_t step : {int64_t{1}, std::max<int64_t>(start / 4096, 1)}) {
      int64_t prev = start;
      for (int64_t n = start; n < start + 400 * step && n >= 0; n += step) {
        if (ByteText::KeyOf(n, true) == ByteText::KeyOf(prev, true)) {
          ASSERT_EQ(utils::FormatBytes(n), utils::FormatBytes(prev)) << prev << " and " << n;
        }
        prev = n;
      }
    }
  }
}

TEST(ByteTextTest, ReportsOnlyTextsThatReadDifferently) {
  ByteText text;
  EXPECT_FALSE(text.Update(ByteText::KeyOf(0, false), 0));
  EXPECT_TRUE(text.Update(ByteText::KeyOf(0, true), 0));
  EXPECT_EQ(text.text(), "0 B");
  EXPECT_TRUE(text.Update(ByteText::KeyOf(1'000'000, true), 1'000'000));
  EXPECT_EQ(text.text(), "977 kB");
  EXPECT_FALSE(text.Update(ByteText::KeyOf(1'000'100, true), 1'000'100));
  // 12.4 and 12.5 kB differ in tenths but both read "12 kB".
  EXPECT_TRUE(text.Update(ByteText::KeyOf(12'697, true), 12'697));
  EXPECT_EQ(text.text(), "12 kB");
  EXPECT_FALSE(text.Update(ByteText::KeyOf(12'800, true), 12'800));
  EXPECT_EQ(text.text(), "12 kB");
  EXPECT_TRUE(text.Update(ByteText::kEmptyKey, 0));
  EXPECT_EQ(text.text(), "");
}

}  // namespace
}  // namespace brendolax::screens
