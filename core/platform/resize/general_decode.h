// The general image decoder: PNG, JPEG, GIF and TIFF through libvips, recognised by
// their content.
#pragma once

#include <string_view>
#include <vips/vips8>

#include "core/base/error.h"
#include "core/base/io.h"
#include "core/utils/image/image_size.h"

namespace brendolax::platform {

// Decodes the stream into an 8-bit sRGB raster in memory, turned upright by the
// orientation the file records (the EXIF block of a JPEG or PNG, the tag of a TIFF), as
// the scaled images of the photo are. Content of
// any other kind fails with "image: unknown format", so that the file's name never
// hands outside bytes to another of libvips's loaders (SVG, PDF, ImageMagick).
base::Result<vips::VImage> DecodeGeneral(base::Reader& stream);

// The stored width and height from the image's header, without decoding its pixels.
base::Result<utils::ImageSize> GeneralImageSize(base::Reader& stream);

}  // namespace brendolax::platform
