#include "core/search/face/laplace_variance.h"

#include <gtest/gtest.h>

#include "core/search/face/testing/test_images.h"

namespace brendolax::face {
namespace {

std::vector<uint8_t> Black(int w, int h) { return std::vector<uint8_t>(size_t{3} * w * h, 0); }

// 18×17 pixels give two responses, at x = 8 and x = 9, whose windows both see the one
// white pixel (2, 2): with weights −16 and 2 they are −16·255 and 2·255. Welford's sums
// give a variance of 81·255², times ⌊√2⌋, over 256. Pixel (2, 2) is the centre of the
// first window, (3, 2) of the second.
TEST(LaplaceVariance, MeasuresTheOffsetWindowWithIntegerWelford) {
  std::vector<uint8_t> rgb = Black(18, 17);
  const size_t white = (2 * 18 + 2) * 3;
  rgb[white] = rgb[white + 1] = rgb[white + 2] = 255;
  const Sharpness s = LaplaceVarianceOfRGB(rgb, 18, 17);
  EXPECT_EQ(s.laplacian_var, 81 * 255 * 255 / 256);
  EXPECT_DOUBLE_EQ(s.bright, 0.5);
  EXPECT_DOUBLE_EQ(s.dark, 0.5);
}

TEST(LaplaceVariance, SmallAndUniformCropsMeasureNothing) {
  EXPECT_EQ(LaplaceVarianceOfRGB(Black(16, 40), 16, 40), Sharpness{});
  EXPECT_EQ(LaplaceVarianceOfRGB(Black(40, 16), 40, 16), Sharpness{});
  // Grey (10, 20, 30) weighs (2130 + 14300 + 2160) / 1000 = 18: dark.
  auto uniform = LaplaceVariance(testing::Uniform(30, 30, 10, 20, 30));
  ASSERT_TRUE(uniform);
  EXPECT_EQ(uniform->laplacian_var, 0);
  EXPECT_DOUBLE_EQ(uniform->dark, 1.0);
  EXPECT_EQ(LaplaceVariance(vips::VImage()).value(), Sharpness{});
  EXPECT_GT(LaplaceVariance(testing::Checkerboard(40, 40, 2))->laplacian_var, 600);
}

}  // namespace
}  // namespace brendolax::face
