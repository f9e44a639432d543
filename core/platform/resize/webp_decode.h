// WebP images through libwebp.
#pragma once

#include <cstdint>
#include <span>
#include <vips/vips8>

#include "core/base/error.h"
#include "core/utils/image/image_size.h"

namespace brendolax::platform {

// The still image of a whole WebP file, as stored, as an 8-bit sRGB raster with alpha
// where the file has one. Animated files fail.
base::Result<vips::VImage> DecodeWebP(std::span<const uint8_t> file);

// The stored width and height from the file's first bytes.
base::Result<utils::ImageSize> WebPImageSize(std::span<const uint8_t> head);

}  // namespace brendolax::platform
