// Target sizes and Lanczos resampling of the in-process scaling.
#pragma once

#include <vips/vips8>

#include "core/base/error.h"
#include "core/utils/image_size.h"

namespace brendolax::platform {

// The size that fits a `source_width` × `source_height` image to a target:
//   both target sides above 0: the largest size of the source's aspect within both
//     (larger than the source when the target is);
//   only the width above 0: that width, the height following the aspect;
//   otherwise: the height (1 when it is 0 or less), the width following the aspect.
// Sides are rounded to the nearest pixel and are never below 1.
utils::ImageSize ComputeTargetSize(int source_width, int source_height, int target_width,
                                   int target_height);

// `image` resampled with a three-lobe Lanczos kernel to exactly `width` × `height`
// (both above 0), alpha resampled premultiplied and handed back straight, computed
// into memory.
base::Result<vips::VImage> LanczosResize(const vips::VImage& image, int width, int height);

// `image` resampled to `height`, the width following the aspect (at least 1); a null
// image, with nothing to encode, for a height of 0 or less.
base::Result<vips::VImage> ResizeToHeight(const vips::VImage& image, int height);

}  // namespace brendolax::platform
