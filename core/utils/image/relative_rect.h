// Face boxes in relative coordinates.
//
// Relative coordinates are fractions of the image's longer side on both axes: they
// place a box in the square whose side is the longer side, with the image in its
// top-left corner, which is the square ResizeForML fills. A box found on the model's
// input therefore maps back to the source with one factor for both axes.
#pragma once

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

}  // namespace brendolax::utils
