/*
 * Launches a tool by name, with or without a reader as its standard input. Both entry points go
 * through one helper that finds the executable, logs the command and returns the run's outcome
 * unchanged.
 */
#include "core/platform/tools/ffmpeg_run.h"

#include "core/base/log.h"
#include "core/platform/tools/tool_path.h"

namespace brendolax::platform {

namespace {

ToolRun Call(const base::Context& ctx, base::Reader* input, const std::string& name,
             const std::vector<std::string>& args) {
  const std::string path = GetExecutablePath(name);
  // Logs the resolved path, which shows the executable that the name led to.
  base::DefaultLogger().Debug("calling " + CommandLine(path, args));
  // The cancellation lines read "ffmpeg" whatever tool runs.
  return RunTool(ctx, path, args, input, "ffmpeg");
}

}  // namespace

ToolRun CallFFMPEG(const base::Context& ctx, const std::string& name,
                   const std::vector<std::string>& args) {
  return Call(ctx, nullptr, name, args);
}

ToolRun CallFFMPEGReader(const base::Context& ctx, base::Reader& input, const std::string& name,
                         const std::vector<std::string>& args) {
  return Call(ctx, &input, name, args);
}

}  // namespace brendolax::platform
