// Images prepared for the face models: a square input with the image in its top-left
// corner and opaque grey (114, 114, 114) around it, and its packed RGB bytes.
#pragma once

#include <cstdint>
#include <vector>
#include <vips/vips8>

#include "core/base/error.h"

namespace brendolax::utils {

// The model's grey for the part of the square the image does not cover.
inline constexpr int kModelInputGrey = 114;

// `image` scaled with Catmull-Rom interpolation so that its longer side is `side`
// (the other side side × shorter / longer, truncated), drawn at the top left of an
// opaque grey square of `side` × `side`, blended by its alpha. The result is an 8-bit
// sRGB image with alpha, held in memory. Fails with "invalid image size width %d,
// height %d" for an empty image.
base::Result<vips::VImage> ResizeForML(const vips::VImage& image, int side);

// The red, green and blue bytes of every pixel, row by row from the top, left to right
// (alpha dropped): 3 × width × height bytes. Images in another format are converted to
// 8-bit sRGB first.
base::Result<std::vector<uint8_t>> ImgToRGBBytes(const vips::VImage& image);

}  // namespace brendolax::utils
