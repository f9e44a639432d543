// Still frames of a video's start at several sizes from one ffmpeg run: each frame is
// scaled, keeping the aspect, until it covers its size and then cropped to exactly it.
#pragma once

#include <string>

#include "core/base/error.h"
#include "core/platform/host_interfaces.h"
#include "core/platform/resize_setting.h"
#include "core/platform/tools/desktop_tools.h"

namespace brendolax::platform {

// A task that writes one frame per setting to its target path (whose extension selects
// the image format), with the setting's quality when above 0. A zip member is extracted
// first, as for a transcode, and the copy goes once the run has ended. An empty list
// fails with "no resize settings provided".
base::Result<AsyncTaskPtr> PrepareScaledVideoPreview(const std::string& source,
                                                     const ResizeSettingList& settings,
                                                     const DesktopTools& tools);

}  // namespace brendolax::platform
