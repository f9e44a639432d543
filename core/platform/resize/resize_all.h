// Scaling one decoded image into every requested WebP output.
#pragma once

#include <span>
#include <vips/vips8>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/platform/resize_setting.h"

namespace brendolax::platform {

// Writes one WebP file per setting, in list order, at the setting's quality clamped to
// 0..100. A setting whose width equals its height is square: the image is first cut to
// its best square by content. The first setting is made from `image`, fitted into the
// setting's size; every later one from the first output, at the setting's height with
// the width following the aspect, so callers put the largest setting first. Outputs
// already written stay when a later one fails. The context is tested between steps;
// once it has ended, its error is returned.
base::Result<> ResizeAll(const base::Context& ctx, const vips::VImage& image,
                         std::span<const ResizeSetting> settings, const base::Logger& logger);

}  // namespace brendolax::platform
