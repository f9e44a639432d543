#include "core/utils/image/image_size.h"

#include <algorithm>

#include "core/base/format.h"
#include "core/utils/image/truncate.h"

namespace brendolax::utils {

namespace {

constexpr int kThumbnailHeight = 250;
constexpr int kSquareSide = 250;
constexpr int kLargeSide = 1920;
// Renditions are WebP files, which hold at most 16383 pixels a side: an image wider than
// 65.5 times its height would pass that at 250 high.
constexpr int kMaxWebPSide = 16383;

// Encoders want even sides.
int RaiseToEven(int v) { return v % 2 != 0 ? v + 1 : v; }

ImageSize Even(int width, int height) { return {RaiseToEven(width), RaiseToEven(height)}; }

// The aspect ratio in single precision, as the stored representations were sized.
float Aspect(int width, int height) {
  return static_cast<float>(width) / static_cast<float>(height);
}

ImageSize FixedHeight(int w, int h) {
  int height = std::min(h, kThumbnailHeight);
  int width = std::min(std::max(TruncateToInt(static_cast<float>(height) * Aspect(w, h)), 1), w);
  if (width >= kMaxWebPSide) {
    // The widest even side within the limit, the height following the aspect.
    width = kMaxWebPSide - 1;
    height = std::max(TruncateToInt(static_cast<float>(width) / Aspect(w, h)), 1);
  }
  return Even(width, height);
}

ImageSize Square(int w, int h) {
  const int side = w == 0 ? kSquareSide : std::min({w, kSquareSide, h});
  return {side, side};
}

ImageSize LongerSideAtMost1920(int w, int h) {
  if (w <= kLargeSide && h <= kLargeSide) return {w, h};
  const float r = Aspect(w, h);
  if (r > 1) {
    const int width = std::min(w, kLargeSide);
    return Even(width, std::max(TruncateToInt(static_cast<float>(width) / r), 1));
  }
  const int height = std::min(h, kLargeSide);
  return Even(std::max(TruncateToInt(static_cast<float>(height) * r), 1), height);
}

}  // namespace

base::Result<ImageSize> CalculateWidthHeight(int width, int height, std::string_view name) {
  if (name == "orig") return ImageSize{width, height};
  if (name == "250h") return FixedHeight(width, height);
  if (name == "150sq") return Square(width, height);
  if (name == "1920le") return LongerSideAtMost1920(width, height);
  return base::Errorf("%s is not a recognized representation", name);
}

}  // namespace brendolax::utils
