// The vipsthumbnail runner: one scaled or attention-cropped output image per call.
#pragma once

#include <string>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/platform/tools/tool_run.h"

namespace brendolax::platform {

// Runs the tool once. A start failure comes back unchanged; any other failure is
// described with WrapCommandOutputError.
ToolRun CallVips(const base::Context& ctx, const std::string& name,
                 const std::vector<std::string>& args);

// Writes the source scaled to width × height (a side of 0 or less is left to the tool)
// at `target` with the encoder's `quality`, cropping to the most interesting part when
// `crop` is set. The target's folder is created (mode 0700). The tool writes aside: a
// failed or cancelled run leaves the target as it was.
base::Result<> VIPSResize(const base::Context& ctx, const std::string& source, int width,
                          int height, bool crop, const std::string& target, int quality);

// "WxH" with a side of 0 or less left out: 250x250, x250, 1920x, x.
std::string FormatSize(int width, int height);

}  // namespace brendolax::platform
