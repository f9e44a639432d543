// Video transcoding to H.264 and AAC in MP4 with ffmpeg, and the record in which the
// upload describes one video representation before it asks for a transcode.
#pragma once

#include <string>

#include "core/base/error.h"
#include "core/platform/host_interfaces.h"
#include "core/platform/tools/desktop_tools.h"

namespace brendolax::platform {

struct EncodingSettings {
  std::string Codec;
  double Mbps = 0;
  double Fps = 0;
  int Width = 0;
  int Height = 0;
  // "EncodingSettings{Codec=%s, Mbps=%.2f, Fps=%.2f, Resolution=%dx%d}".
  std::string String() const;
};

// A task that writes `source` (a file or a zip member reference) to `target` at
// `megabits_per_second`, scaled to width × height when either is above 0 (one may be 0
// to keep the aspect). A zip member is extracted first; the copy goes when the task's
// run has ended, or with the task when it never runs. The target's folder is created
// at the call (mode 0755).
base::Result<AsyncTaskPtr> TranscodeOriginalVideoH264AAC(const DesktopTools& tools,
                                                         const std::string& source,
                                                         const std::string& target, int width,
                                                         int height, int megabits_per_second);

}  // namespace brendolax::platform
