// Decoding and encoding the images of the face pipeline: decoding by content into
// memory, upright, and JPEG encoding.
#pragma once

#include <cstdint>
#include <span>
#include <vector>
#include <vips/vips8>

#include "core/base/error.h"

namespace brendolax::face {

// The image in the bytes, decoded into memory by the resizer's decoder and turned upright
// as it renders the representations: JPEG, PNG, GIF and TIFF told by their content, WebP
// and HEIF. Any other content (SVG, PDF, what only ImageMagick reads) fails, whatever
// the file's name, and never reaches another of libvips's loaders. Face boxes are
// measured on this upright image, whichever file of the medium it came from.
base::Result<vips::VImage> DecodeImage(std::span<const uint8_t> bytes);

// JPEG of the given quality (1 to 100).
base::Result<std::vector<uint8_t>> EncodeJpeg(const vips::VImage& image, int quality);

}  // namespace brendolax::face
