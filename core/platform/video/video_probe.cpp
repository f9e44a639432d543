#include "core/platform/video/video_probe.h"

#include "core/base/format.h"
#include "core/platform/paths.h"
#include "core/platform/video/video_conversion.h"
#include "core/utils/run/async_task.h"

namespace brendolax::platform {

namespace {

// The report of the format and stream sections, with the tool's own logging silenced,
// of the input that `input` names.
std::string ProbeArguments(std::initializer_list<std::string> input) {
  std::vector<std::string> args = {"-v",   "quiet",        "-print_format",
                                   "json", "-show_format", "-show_streams"};
  args.insert(args.end(), input);
  return JoinToolArguments(args);
}

// Runs the probe task under `ctx` and gives its standard output.
base::Result<std::string> RunProbe(const base::Context& ctx, ToolTask& task) {
  BX_TRY(utils::NewAsyncTaskWrapper(ctx, task).Run());
  return task.StandardOutput();
}

base::Result<FFMpegData> DecodeReport(const std::string& output, const std::string& subject) {
  base::Result<FFMpegData> data = DecodeFFMpegData(output);
  if (!data) return base::Errorf("error unmarshalling json for %s : %w", subject, data.error());
  return data;
}

}  // namespace

base::Result<FFMpegData> ExtractProbeData(const base::Context& ctx, const std::string& path,
                                          const DesktopTools& tools) {
  // An absolute path cannot be read as an option ("-x") or a protocol ("http:").
  const std::string input = BX_TRY(AbsolutePath(path));
  const std::unique_ptr<ToolTask> task =
      tools.NewToolTask("ffprobe", ProbeArguments({input}), nullptr);
  const std::string output = BX_TRY(RunProbe(ctx, *task));
  return DecodeReport(output, path);
}

base::Result<VideoMetaData> ExtractVideoMetaDataReader(const base::Context& ctx,
                                                       const LocalMediaItem& item,
                                                       base::Reader& input, int64_t size,
                                                       const DesktopTools& tools,
                                                       const base::Logger& logger) {
  const std::unique_ptr<ToolTask> task =
      tools.NewToolTask("ffprobe", ProbeArguments({"-i", "pipe:0"}), &input);
  base::Result<std::string> output = RunProbe(ctx, *task);
  if (!output) return base::Errorf("call to ffmpeg failed: %w", output.error());
  const FFMpegData data = BX_TRY(DecodeReport(*output, item.Name));
  return ConvertFFMpegDataToVideoMetaData(data, item, size, logger);
}

}  // namespace brendolax::platform
