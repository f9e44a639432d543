// Decoding and encoding the images of the face debug files: decoding by content into
// memory, and JPEG encoding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <vips/vips8>

#include "core/base/error.h"

namespace brendolax::face {

// The image in the bytes, in any format libvips reads, decoded into memory.
base::Result<vips::VImage> DecodeImage(const std::vector<uint8_t>& bytes);
// The same turned as its orientation tag says, the way the image is shown and its
// representations are rendered: face boxes found on it fit the representations too.
base::Result<vips::VImage> DecodeImageUpright(const std::vector<uint8_t>& bytes);

// JPEG of the given quality (1 to 100).
base::Result<std::vector<uint8_t>> EncodeJpeg(const vips::VImage& image, int quality);

}  // namespace brendolax::face
