/*
 * Builds the ffmpeg command line that re-encodes one video to H.264 and AAC, and wraps it in a
 * task for later. Input preparation, path resolution and folder creation happen at the call, so
 * their errors come back before there is a task. The task then carries the extracted input and the
 * pending output until it runs.
 */
#include "core/platform/tools/transcode.h"

#include "core/base/format.h"
#include "core/platform/paths.h"
#include "core/platform/tools/tool_input.h"
#include "core/platform/tools/tool_outputs.h"
#include "core/platform/tools/tool_task.h"

namespace brendolax::platform {

namespace {

constexpr mode_t kTargetFolderMode = 0755;

}  // namespace

std::string EncodingSettings::String() const {
  return base::Sprintf("EncodingSettings{Codec=%s, Mbps=%.2f, Fps=%.2f, Resolution=%dx%d}", Codec,
                       Mbps, Fps, Width, Height);
}

base::Result<AsyncTaskPtr> TranscodeOriginalVideoH264AAC(const DesktopTools& tools,
                                                         const std::string& source,
                                                         const std::string& target, int width,
                                                         int height, int megabits_per_second) {
  const ToolInput input = BX_TRY(PrepareToolInput(source, tools.cache_directory()));
  const std::string output = BX_TRY(AbsolutePath(target));
  if (base::Result<> made = MakeDirectories(DirectoryOf(output), kTargetFolderMode); !made) {
    return base::Errorf("failed to create directory: %w", made.error());
  }
  std::vector<std::string> args = {
      "-i",         input.path, "-map",   "0:v:0",
      "-map",       "0:a:0?",   "-c:v",   "h264",
      "-profile:v", "high",     "-level", "4.0",
      "-pix_fmt",   "yuv420p",  "-b:v",   base::Sprintf("%dM", megabits_per_second)};
  // With 1280 and 0 the filter is "scale=1280:0"; with 0 and 0 no filter is added and the frame
  // size stays.
  if (width > 0 || height > 0) {
    args.insert(args.end(), {"-vf", base::Sprintf("scale=%d:%d", width, height)});
  }
  auto outputs = std::make_shared<ToolOutputs>();
  // The output path goes last, since ffmpeg applies the options standing before an output to that
  // output.
  args.insert(args.end(), {"-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart", "-y",
                           outputs->Add(output)});
  AsyncTaskPtr task = BX_TRY(tools.CallFFMPEG("ffmpeg", JoinToolArguments(args)));
  return CommitWhenRun(HoldUntilRun(std::move(task), input.copy), std::move(outputs));
}

}  // namespace brendolax::platform
