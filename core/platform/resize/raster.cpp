#include "core/platform/resize/raster.h"

#include "core/base/format.h"


namespace brendolax::platform {

using vips::VImage;

VImage ToSRGB8(const VImage& image) {
  VImage out = image;
  // Raw pixels declare no colour space: three or four bands are RGB(A), fewer grey.
  if (out.interpretation() == VIPS_INTERPRETATION_MULTIBAND) {
    const auto meaning = out.bands() >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
    out = out.copy(VImage::option()->set("interpretation", meaning));
  }
  // The conversion also scales 16-bit values down to 8 bits.
  if (out.interpretation() != VIPS_INTERPRETATION_sRGB || out.bands() < 3) {
    out = out.colourspace(VIPS_INTERPRETATION_sRGB);
  }
  if (out.format() != VIPS_FORMAT_UCHAR) out = out.cast(VIPS_FORMAT_UCHAR);
  if (out.bands() > 4) out = out.extract_band(0, VImage::option()->set("n", 4));
  return out;
}

base::Result<Raster> NewRaster(int width, int height, int bands) {
  VipsImage* raw = vips_image_new_memory();
  vips_image_init_fields(raw, width, height, bands, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE,
                         VIPS_INTERPRETATION_sRGB, 1.0, 1.0);
  VImage image(raw);
  if (vips_image_write_prepare(raw) != 0) {
    std::string reason = vips_error_buffer();
    vips_error_clear();
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
    return base::Errorf("failed to allocate a %dx%d image: %s", width, height, reason);
  }
  return Raster{image, static_cast<uint8_t*>(VIPS_IMAGE_ADDR(raw, 0, 0)),
                static_cast<size_t>(VIPS_IMAGE_SIZEOF_LINE(raw))};
}

}  // namespace brendolax::platform
