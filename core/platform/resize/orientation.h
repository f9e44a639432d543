// Turning a decoded image upright by its EXIF orientation.
#pragma once

#include <cstdint>
#include <span>
#include <vips/vips8>

#include "core/base/error.h"

namespace brendolax::platform {

// The transform of EXIF orientation `orientation` (2 mirror, 3 half turn, 4 flip,
// 5 transpose, 6 quarter turn clockwise, 7 transverse, 8 quarter turn anticlockwise);
// 1 and any other value leave the image as it is.
vips::VImage ApplyOrientation(const vips::VImage& image, uint16_t orientation);

// `image` turned by the orientation in the EXIF block of `file_bytes`, the bytes it was
// decoded from; unchanged when they hold no EXIF block.
base::Result<vips::VImage> FixOrientation(const vips::VImage& image,
                                          std::span<const uint8_t> file_bytes);

}  // namespace brendolax::platform
