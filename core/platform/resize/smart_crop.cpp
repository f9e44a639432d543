/*
 * Picks a crop in two steps: integer arithmetic fixes its size, then libvips's attention search
 * gives a point to centre it on. An image that already has the aspect returns before the search,
 * with both offsets at 0.
 */
#include "core/platform/resize/smart_crop.h"

#include <algorithm>
#include <cstdint>

#include "core/base/format.h"
#include "core/platform/resize/raster.h"
#include "core/utils/vips_init.h"

namespace brendolax::platform {

base::Result<CropRect> FindBestCrop(const vips::VImage& image, int aspect_width,
                                    int aspect_height) {
  if (aspect_width <= 0 || aspect_height <= 0) {
    return base::Errorf("crop aspect %d:%d has no area", aspect_width, aspect_height);
  }
  // 64-bit, since the product of a side and an aspect term can pass the range of int.
  const int64_t w = image.width(), h = image.height();
  CropRect crop;
  // The side that the aspect leaves shorter is cut; the other is kept whole.
  if (w * aspect_height > h * aspect_width) {
    crop.height = static_cast<int>(h);
    crop.width = static_cast<int>(std::max<int64_t>(1, h * aspect_width / aspect_height));
  } else {
    crop.width = static_cast<int>(w);
    crop.height = static_cast<int>(std::max<int64_t>(1, w * aspect_height / aspect_width));
  }
  if (crop.width == w && crop.height == h) return crop;
  try {
    int x = 0, y = 0;
    (void)image.smartcrop(crop.width, crop.height,
                          vips::VImage::option()
                              ->set("interesting", VIPS_INTERESTING_ATTENTION)
                              ->set("attention_x", &x)
                              ->set("attention_y", &y));
    // Centred on the point, then pushed back inside the image: for a width of 400, a crop 300 wide
    // and x = 380, 380 - 150 = 230 is clamped to 100.
    crop.left = std::clamp(x - crop.width / 2, 0, static_cast<int>(w) - crop.width);
    crop.top = std::clamp(y - crop.height / 2, 0, static_cast<int>(h) - crop.height);
    return crop;
  } catch (const vips::VError& e) {
    return utils::VipsError("failed to find the centre of attention", e);
  }
}

}  // namespace brendolax::platform
