#include "core/platform/resize/scale.h"

#include <algorithm>
#include <cmath>

#include "core/platform/resize/raster.h"
#include "core/utils/vips_init.h"

namespace brendolax::platform {

namespace {

using vips::VImage;

// libvips's Lanczos kernel reaches only so far: beyond this reduction factor a box
// shrink first brings the rest of the reduction down to about kShrinkGap.
constexpr double kMaxKernelFactor = 300;
constexpr double kShrinkGap = 100;

// The nearest pixel count of scale × side, at least 1: one fused multiply-add, so
// that the rounding does not depend on how the compiler orders the operations.
int RoundedSide(double scale, int side) {
  return std::max(1, static_cast<int>(std::fma(scale, side, 0.5)));
}

// The resampling pipeline; libvips computes it when it is read.
VImage Resample(const VImage& image, int width, int height) {
  const double hscale = static_cast<double>(width) / image.width();
  const double vscale = static_cast<double>(height) / image.height();
  const bool alpha = image.has_alpha();
  // No box shrink ahead of the kernel ("gap" 0): a reduction is one Lanczos pass over
  // the whole source.
  const double factor = 1 / std::min(hscale, vscale);
  const double gap = factor > kMaxKernelFactor ? kShrinkGap : 0.0;
  VImage scaled = (alpha ? image.premultiply() : image)
                      .resize(hscale, VImage::option()
                                          ->set("vscale", vscale)
                                          ->set("kernel", VIPS_KERNEL_LANCZOS3)
                                          ->set("gap", gap));
  if (alpha) scaled = scaled.unpremultiply().cast(VIPS_FORMAT_UCHAR);
  // libvips rounds its output size on its own; a pixel more or less is evened out.
  if (scaled.width() != width || scaled.height() != height) {
    scaled = scaled
                 .embed(0, 0, std::max(width, scaled.width()), std::max(height, scaled.height()),
                        VImage::option()->set("extend", VIPS_EXTEND_COPY))
                 .extract_area(0, 0, width, height);
  }
  return scaled;
}

}  // namespace

utils::ImageSize ComputeTargetSize(int sw, int sh, int tw, int th) {
  if (tw > 0 && th > 0) {
    const double scale = std::min(static_cast<double>(tw) / sw, static_cast<double>(th) / sh);
    if (scale <= 0) return {1, 1};
    return {RoundedSide(scale, sw), RoundedSide(scale, sh)};
  }
  if (tw > 0) return {tw, RoundedSide(static_cast<double>(tw) / sw, sh)};
  return {RoundedSide(static_cast<double>(th) / sh, sw), th > 0 ? th : 1};
}

base::Result<VImage> LanczosResize(const VImage& image, int width, int height) {
  try {
    return Resample(image, width, height).copy_memory();
  } catch (const vips::VError& e) {
    return utils::VipsError("failed to resample the image", e);
  }
}

base::Result<VImage> ResizeToHeight(const VImage& image, int height) {
  if (height <= 0) return VImage();
  const double exact = static_cast<double>(height) * image.width() / image.height();
  const int width = std::max(1, static_cast<int>(std::floor(exact + 0.5)));
  return LanczosResize(image, width, height);
}

}  // namespace brendolax::platform
