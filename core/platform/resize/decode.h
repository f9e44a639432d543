// Decoding an image stream once, upright, for the in-process scaling.
#pragma once

#include <string_view>
#include <vips/vips8>

#include "core/base/error.h"
#include "core/base/io.h"
#include "core/base/log.h"

namespace brendolax::platform {

// Decodes the image in `in` into an 8-bit sRGB raster (alpha kept) turned upright:
// PNG, JPEG, GIF and TIFF by the general decoder (only JPEG turned by its EXIF
// orientation), WebP through libwebp and HEIF through libheif (both turned by the
// EXIF orientation in their bytes). The content decides the format; `file_type`, the
// lower-cased extension, only names the files whose content does not. Other formats
// fail with "unsupported image format: %s". Reads `in` as far as decoding needs, never
// rewinds it, and does not close it.
base::Result<vips::VImage> ReadAndDecode(base::Reader& in, std::string_view file_type,
                                         const base::Logger& logger);

}  // namespace brendolax::platform
