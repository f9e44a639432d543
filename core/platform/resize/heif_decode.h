// HEIF and HEIC images through libheif (HEVC through libde265, AV1 through dav1d).
//
// A HEIF file may say how to turn its image twice: in its own rotation and mirror
// boxes, and in the orientation of its EXIF block. Phones write the same turn into
// both, so applying both turns the photo twice. When the EXIF orientation asks for a
// turn, the image is taken as stored and that orientation turns it (FixOrientation);
// otherwise libheif applies the file's own boxes.
#pragma once

#include <cstdint>
#include <span>
#include <vips/vips8>

#include "core/base/error.h"
#include "core/utils/image/image_size.h"

namespace brendolax::platform {

// Whether an EXIF orientation turns the image, so that the file's own boxes must not.
bool TurnsImage(uint16_t exif_orientation);

// The primary image of the whole file as an 8-bit sRGB raster, alpha kept; stored
// as coded when `as_stored`, else with the file's rotation, mirroring and crop applied.
base::Result<vips::VImage> DecodeHeif(std::span<const uint8_t> file, bool as_stored);

// The primary image's width and height without decoding it, as DecodeHeif gives them.
struct HeifSizes {
  utils::ImageSize stored;  // as coded
  utils::ImageSize shown;   // with the file's rotation, mirroring and crop
};
base::Result<HeifSizes> HeifImageSizes(std::span<const uint8_t> file);

}  // namespace brendolax::platform
