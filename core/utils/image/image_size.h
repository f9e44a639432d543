// The pixel sizes of the named image representations of a medium.
#pragma once

#include <string_view>

#include "core/base/error.h"

namespace brendolax::utils {

struct ImageSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// The size of representation `name` of a full-size image of `width` × `height`:
//   "orig"    the full size;
//   "250h"    250 high at most, the aspect kept, both sides raised to even; at most
//             16382 wide (WebP's limit), the height then following the aspect;
//   "150sq"   a square of min(width, height, 250) (250 for a width of 0);
//   "1920le"  unchanged up to 1920 on both sides, else the longer side 1920 with the
//             aspect kept and both sides raised to even.
// Any other name fails with "%s is not a recognized representation".
base::Result<ImageSize> CalculateWidthHeight(int width, int height, std::string_view name);

}  // namespace brendolax::utils
