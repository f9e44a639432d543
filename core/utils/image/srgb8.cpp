#include "core/utils/image/srgb8.h"

namespace brendolax::utils {

using vips::VImage;

VImage ToSRGB8(const VImage& image) {
  VImage out = image;
  // Raw pixels handed over by a decoder declare no colour space: three or four bands
  // are RGB(A), fewer are grey (with alpha).
  if (out.interpretation() == VIPS_INTERPRETATION_MULTIBAND) {
    const auto meaning = out.bands() >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
    out = out.copy(VImage::option()->set("interpretation", meaning));
  }
  if (out.interpretation() != VIPS_INTERPRETATION_sRGB || out.bands() < 3) {
    out = out.colourspace(VIPS_INTERPRETATION_sRGB);
  }
  if (out.format() != VIPS_FORMAT_UCHAR) out = out.cast(VIPS_FORMAT_UCHAR);
  if (out.bands() > 4) out = out.extract_band(0, VImage::option()->set("n", 4));
  return out;
}

}  // namespace brendolax::utils
