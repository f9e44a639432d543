// The sizes of a photo rendered by ffmpeg, whose JPEG decoder reads past damage in the
// entropy-coded data that libjpeg refuses (a camera file with a broken scan): the last
// way the desktop resizer has to make a photo's renditions.
#pragma once

#include <string>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/platform/resize_setting.h"

namespace brendolax::platform {

// Writes every setting's output from one run: scaled to fit the setting's size (a side
// of 0 or less is left free), a setting whose width equals its height filled and cropped
// to its middle, turned upright by the file's orientation, and encoded as WebP at the
// setting's quality clamped to 0..100. The targets' folders are created (mode 0700); the
// outputs are written aside, so a failed or cancelled run leaves every target as it was.
base::Result<> FFmpegResize(const base::Context& ctx, const std::string& source,
                            const ResizeSettingList& settings);

}  // namespace brendolax::platform
