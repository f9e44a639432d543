// The content-aware crop: where in an image a rectangle of a given aspect shows the
// most of what draws the eye.
#pragma once

#include <vips/vips8>

#include "core/base/error.h"

namespace brendolax::platform {

struct CropRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The largest rectangle of aspect `aspect_width`:`aspect_height` inside `image`, placed
// around the image's centre of attention (skin, saturated colour and edges, found on a
// downscaled copy). Fails for an aspect with a side of 0 or less.
base::Result<CropRect> FindBestCrop(const vips::VImage& image, int aspect_width, int aspect_height);

}  // namespace brendolax::platform
