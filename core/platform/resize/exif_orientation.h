// The EXIF orientation of an image file, read from the EXIF block wherever it lies in
// the file's bytes, whatever the container (JPEG, PNG, WebP, HEIF, TIFF).
#pragma once

#include <cstdint>
#include <span>

#include "core/base/error.h"

namespace brendolax::platform {

// The bytes hold no EXIF block. Compare with Error::Is.
const base::Error& ErrExifNotFound();

// The "Orientation" value (1 to 8 for a well-formed file) of the main image in the first
// EXIF block in `data`, from the block's first directory alone (the thumbnail's comes
// after it): 1 when that directory has no such entry, the last entry's first value when
// it holds several. A block cut short or damaged gives what its readable entries say.
// Fails only with ErrExifNotFound.
base::Result<uint16_t> GetExifOrientation(std::span<const uint8_t> data);

}  // namespace brendolax::platform
