#include "core/search/face/laplace_variance.h"

#include <cmath>
#include <vector>

#include "core/utils/image/model_input.h"

namespace brendolax::face {

namespace {

// The window is 5×5 but stands off the pixel it is counted for: for the position (x, y)
// it covers columns x − 8 to x − 4 and rows y − 8 to y − 4. Stored measures were made
// this way, so it stays.
constexpr int kKernel[5][5] = {
    {0, 0, 1, 0, 0}, {0, 1, 2, 1, 0}, {1, 2, -16, 2, 1}, {0, 1, 2, 1, 0}, {0, 0, 1, 0, 0},
};
constexpr int kMargin = 8;
constexpr int kDarkBelow = 35;
constexpr int kBrightAbove = 220;

}  // namespace

Sharpness LaplaceVarianceOfRGB(std::span<const uint8_t> rgb, int width, int height) {
  const int64_t inner_w = int64_t{width} - 2 * kMargin, inner_h = int64_t{height} - 2 * kMargin;
  if (inner_w <= 0 || inner_h <= 0) return {};
  std::vector<int32_t> grey(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < grey.size(); ++i) {
    const uint8_t* p = &rgb[i * 3];
    grey[i] = (213 * p[0] + 715 * p[1] + 72 * p[2]) / 1000;
  }
  // Welford's running mean and sum of squares, truncating, in 64-bit integers.
  int64_t n = 0, mean = 0, m2 = 0, dark = 0, bright = 0;
  for (int y = kMargin; y <= height - kMargin - 1; ++y) {
    for (int x = kMargin; x <= width - kMargin - 1; ++x) {
      int64_t response = 0;
      for (int r = 0; r < 5; ++r) {
        const int32_t* row = &grey[static_cast<size_t>(y - kMargin + r) * width + (x - kMargin)];
        for (int c = 0; c < 5; ++c) response += kKernel[r][c] * row[c];
      }
      const int32_t centre = grey[static_cast<size_t>(y - kMargin + 2) * width + (x - kMargin + 2)];
      if (centre < kDarkBelow) ++dark;
      if (centre > kBrightAbove) ++bright;
      ++n;
      const int64_t d = response - mean;
      mean += d / n;
      m2 += (response - mean) * d;
    }
  }
  const int64_t variance = m2 / n;
  const auto root = static_cast<int64_t>(std::sqrt(static_cast<double>(inner_w * inner_h)));
  return {variance * root / 256, static_cast<double>(dark) / static_cast<double>(n),
          static_cast<double>(bright) / static_cast<double>(n)};
}

base::Result<Sharpness> LaplaceVariance(const vips::VImage& image) {
  if (image.is_null()) return Sharpness{};
  const std::vector<uint8_t> rgb = BX_TRY(utils::ImgToRGBBytes(image));
  return LaplaceVarianceOfRGB(rgb, image.width(), image.height());
}

}  // namespace brendolax::face
