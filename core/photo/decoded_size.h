// The pixel size an image decodes to, from its header alone, read with libvips.
#pragma once

#include <cstdint>
#include <istream>

#include "core/base/error.h"
#include "core/utils/image/format_detect.h"

namespace brendolax::photo {

struct DecodedSize {
  int64_t width = 0;
  int64_t height = 0;
};

// The size the header of the image in `in` states: as stored for JPEG, PNG, WebP and
// TIFF, with the container's rotation already applied for HEIF and AVIF. The raw
// formats give 0 × 0: their first directory is often a preview, whose size is not the
// photo's. Fails when the header does not parse.
base::Result<DecodedSize> ReadDecodedSize(std::istream& in, utils::ImageMetaFormat format);

}  // namespace brendolax::photo
