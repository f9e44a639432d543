// One scaled image of a photo, made in this process the way vipsthumbnail makes it: the
// same libvips thumbnail operation with the options the tool derives from its size and
// crop arguments, and the same saver, so that either way gives the same file (size,
// crop, orientation, colour profile and metadata).
//
// Only the photo formats the library takes in (JPEG, PNG, GIF, TIFF, WebP, HEIF) are
// decoded here; libvips's other loaders (ImageMagick, PDF, SVG, slides, ...) are left to
// the tool, whose crash or hang stays in a process of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>
#include <vips/vips8>

#include "core/base/error.h"
#include "core/platform/resize_setting.h"

namespace brendolax::platform {

// Where a photo is read from: a file, by its path taken as it is (no libvips option
// syntax), or the bytes of an archive member held in memory.
class PhotoSource {
 public:
  static PhotoSource File(std::string path);
  static PhotoSource Bytes(std::vector<uint8_t> bytes);

  // A fresh libvips source over the photo; each load needs its own.
  base::Result<vips::VSource> Open() const;

 private:
  PhotoSource() = default;
  std::string path_;
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

// A file encoded in memory, in the format its target's extension names.
struct EncodedImage {
  // Freed by the allocator of the encoder that made it, which only its code reaches.
  std::unique_ptr<void, void (*)(void*)> data{nullptr, nullptr};
  size_t size = 0;

  std::span<const uint8_t> Bytes() const { return {static_cast<const uint8_t*>(data.get()), size}; }
};

// Scales the photo for one setting as the tool would for "-s WxH" (a side of 0 or less
// left out; a setting without any side fails as the tool's does), cropping to the most
// interesting square part when width equals height, and encodes it at the setting's
// quality clamped to 0..100. Any failure means this process cannot make the image.
base::Result<EncodedImage> RenderThumbnail(const PhotoSource& photo, const ResizeSetting& setting);

// Puts the encoded image at the setting's target, creating its folder (mode 0700); the
// target is replaced only once the whole file is written.
base::Result<> WriteThumbnail(const ResizeSetting& setting, const EncodedImage& image);

}  // namespace brendolax::platform
