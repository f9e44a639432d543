// Bringing any image libvips decoded to the one pixel layout our image steps work on.
#pragma once

#include <vips/vips8>

namespace brendolax::utils {

// `image` as 8-bit sRGB with three bands, or four with alpha: grey, CMYK and 16-bit
// images are converted, further bands dropped.
vips::VImage ToSRGB8(const vips::VImage& image);

}  // namespace brendolax::utils
