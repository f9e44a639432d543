// The container format of a photo, decided by its first bytes, with the file's
// extension only where the bytes do not decide (raw formats built on TIFF, unknown
// containers).
#pragma once

#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace brendolax::utils {

// The most bytes a detection looks at.
inline constexpr size_t kFormatHeadSize = 512;

// "jpeg", "png", "webp", "tiff", "cr2", "heic", "heif", "avif", or the extension
// (lower-cased, without its leading ".", "jpg" as "jpeg" and "tif" as "tiff") when the
// bytes are none of these. Reads at most kFormatHeadSize bytes and leaves the stream
// after them (with end-of-file cleared, so that callers can rewind it); fails only
// when reading fails.
base::Result<std::string> DetectFormat(std::string_view extension, std::istream& in);

// The same decision for a head already read.
std::string DetectFormatFromHead(std::string_view extension, std::span<const uint8_t> head);

// "avif", "heic" or "heif" for an ISO base media file whose first box is "ftyp" with
// such a brand, or "" otherwise. An AVIF brand wins over HEIC brands, which win over
// the general HEIF brands.
std::string DetectISOImageFormat(std::span<const uint8_t> head);

// The format kinds of the image-metadata reader.
enum class ImageMetaFormat {
  kJPEG,
  kTIFF,
  kPNG,
  kWebP,
  kHEIF,
  kAVIF,
  kDNG,
  kCR2,
  kNEF,
  kARW,
  kPEF
};

// The metadata reader's kind of a format name or extension ("jpg", ".HEIF", "raw");
// other names fail with "unsupported image format: %s".
base::Result<ImageMetaFormat> MapImageFormatToImageMeta(std::string_view name);

}  // namespace brendolax::utils
