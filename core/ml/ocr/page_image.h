// The image a text recognition reads: the file decoded upright, alpha laid on white,
// as 8-bit grey.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/base/error.h"
#include "core/base/log.h"

namespace brendolax::ml {

struct GreyImage {
  struct Free {
    void operator()(uint8_t* pixels) const;
  };
  std::unique_ptr<uint8_t, Free> pixels;  // rows packed, top row first
  int width = 0;
  int height = 0;
};

// Any image the platform's decoders read (PNG, JPEG, GIF, TIFF, WebP, HEIF). A file
// that cannot be opened fails with the file system's error, unchanged.
base::Result<GreyImage> ReadGreyImage(const std::string& path, const base::Logger& logger);

}  // namespace brendolax::ml
