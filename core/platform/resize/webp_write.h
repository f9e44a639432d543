// Writing an image as a lossy WebP file.
#pragma once

#include <string>
#include <vips/vips8>

#include "core/base/error.h"
#include "core/base/log.h"

namespace brendolax::platform {

// Encodes `image` with libwebp's RGBA encoder at `quality` (0 to 100) and writes it to
// `path`, creating its missing folders (mode 0755). The file (mode 0666) appears whole
// or not at all: it is written beside the target and renamed over it, so a reader never
// sees half of it and a failed encode leaves an existing file as it was. Fails with
// "mkdir: %w", "create %s: %w" or "webp encode: %w"; an empty image fails to encode.
base::Result<> WriteWebP(const std::string& path, const vips::VImage& image,
                         const base::Logger& logger, float quality);

}  // namespace brendolax::platform
