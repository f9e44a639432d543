// The pixel size of an image file as it is shown, read from its header.
#pragma once

#include <string_view>

#include "core/base/error.h"
#include "core/base/io.h"
#include "core/utils/image/image_size.h"

namespace brendolax::platform {

// The width and height of the image in `in`, exchanged when its EXIF orientation turns
// it by a quarter: PNG, JPEG, GIF and TIFF from their header, WebP from its first
// bytes, both with the EXIF entries within the first 8096 bytes; HEIF from the whole
// file, which must hold an EXIF block ("failed to extract exif from heic file: %w").
// Other formats fail with "unsupported format". `file_type` is the lower-cased
// extension, the name hint of the format detection. Does not close `in`.
base::Result<utils::ImageSize> GetImageSize(base::Reader& in, std::string_view file_type);

}  // namespace brendolax::platform
