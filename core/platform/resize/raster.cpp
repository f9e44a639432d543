/*
 * Allocates an 8-bit sRGB image in memory and hands out its pixel address and row stride, so a
 * decoder can fill it directly.
 */
#include "core/platform/resize/raster.h"

#include "core/base/format.h"

namespace brendolax::platform {

using vips::VImage;

base::Result<Raster> NewRaster(int width, int height, int bands) {
  VipsImage* raw = vips_image_new_memory();
  vips_image_init_fields(raw, width, height, bands, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE,
                         VIPS_INTERPRETATION_sRGB, 1.0, 1.0);
  // Takes over the reference to `raw`, so the error return below releases it too.
  VImage image(raw);
  if (vips_image_write_prepare(raw) != 0) {
    // Copied before the clear, which empties libvips's shared error buffer.
    std::string reason = vips_error_buffer();
    vips_error_clear();
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
    return base::Errorf("failed to allocate a %dx%d image: %s", width, height, reason);
  }
  return Raster{image, static_cast<uint8_t*>(VIPS_IMAGE_ADDR(raw, 0, 0)),
                static_cast<size_t>(VIPS_IMAGE_SIZEOF_LINE(raw))};
}

}  // namespace brendolax::platform
