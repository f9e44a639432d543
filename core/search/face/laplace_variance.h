// The sharpness of a face crop: the variance of a 5×5 Laplacian response over the crop's
// grey values, scaled by the square root of the number of responses, and the fractions
// of dark and bright pixels. All in integers, exactly as stored faces were measured.
#pragma once

#include <cstdint>
#include <span>
#include <vips/vips8>

#include "core/base/error.h"

namespace brendolax::face {

struct Sharpness {
  int64_t laplacian_var = 0;
  double dark = 0;    // grey below 35
  double bright = 0;  // grey above 220

  friend bool operator==(const Sharpness&, const Sharpness&) = default;
};

// The measure over packed RGB bytes of width × height pixels. A crop of 16 pixels or
// less on either side measures all zeros.
Sharpness LaplaceVarianceOfRGB(std::span<const uint8_t> rgb, int width, int height);

// The same over any image, read as 8-bit sRGB; a null image measures all zeros.
base::Result<Sharpness> LaplaceVariance(const vips::VImage& image);

}  // namespace brendolax::face
