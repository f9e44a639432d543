// The crops that face boxes (core/utils/image/relative_rect.h) cut out of an image.
#pragma once

#include <span>
#include <vector>
#include <vips/vips8>

#include "core/base/error.h"
#include "core/utils/image/relative_rect.h"

namespace brendolax::utils {

// One crop per box, in order. Boxes are clamped to the image (corners swapped where
// min lies beyond max); a box with nothing inside gives a null image. Crops share the
// source's pixels, and their xoffset and yoffset are their position in the source.
base::Result<std::vector<vips::VImage>> CropFacesFromImage(
    const vips::VImage& image, std::span<const RelativeRectangle> boxes);

}  // namespace brendolax::utils
