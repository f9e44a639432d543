// Runs of ffmpeg and ffprobe: the tool is found by name, started with the arguments
// unchanged, and killed when the context ends. The error is the run's own; callers
// describe a failure with WrapCommandOutputError.
#pragma once

#include <string>
#include <vector>

#include "core/base/context.h"
#include "core/base/io.h"
#include "core/platform/tools/tool_run.h"

namespace brendolax::platform {

ToolRun CallFFMPEG(const base::Context& ctx, const std::string& name,
                   const std::vector<std::string>& args);

// The same with `input` as the tool's standard input.
ToolRun CallFFMPEGReader(const base::Context& ctx, base::Reader& input, const std::string& name,
                         const std::vector<std::string>& args);

}  // namespace brendolax::platform
