// Face boxes in relative coordinates and the crops they cut out of an image.
//
// Relative coordinates are fractions of the image's longer side on both axes: they
// place a box in the square whose side is the longer side, with the image in its
// top-left corner, which is the square ResizeForML fills. A box found on the model's
// input therefore maps back to the source with one factor for both axes.
#pragma once

#include <span>
#include <vector>
#include <vips/vips8>

#include "core/base/error.h"

namespace brendolax::utils {

struct RelativePoint {
  double x = 0;
  double y = 0;
};

struct RelativeRectangle {
  RelativePoint min;
  RelativePoint max;
};

inline RelativeRectangle Rect(double min_x, double min_y, double max_x, double max_y) {
  return {{min_x, min_y}, {max_x, max_y}};
}

// One crop per box, in order. Boxes are clamped to the image (corners swapped where
// min lies beyond max); a box with nothing inside gives a null image. Crops share the
// source's pixels, and their xoffset and yoffset are their position in the source.
base::Result<std::vector<vips::VImage>> CropFacesFromImage(
    const vips::VImage& image, std::span<const RelativeRectangle> boxes);

}  // namespace brendolax::utils
