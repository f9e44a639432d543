/*
 * Builds one ffmpeg command for all sizes: each setting adds a filter chain that ends in a label
 * such as [out0], and a group of output arguments that maps this label. The tool writes to
 * temporary paths. Once it has ended, the inner wrapper lets go of the extracted input, and the
 * outer one then commits the files if the run succeeded.
 */
#include "core/platform/tools/preview.h"

#include "core/base/format.h"
#include "core/platform/paths.h"
#include "core/platform/tools/tool_input.h"
#include "core/platform/tools/tool_outputs.h"
#include "core/platform/tools/tool_task.h"

namespace brendolax::platform {

base::Result<AsyncTaskPtr> PrepareScaledVideoPreview(const std::string& source,
                                                     const ResizeSettingList& settings,
                                                     const DesktopTools& tools) {
  if (settings.Size() == 0) return base::Error("no resize settings provided");
  std::string filters;
  for (size_t i = 0; i < settings.Size(); ++i) {
    const ResizeSetting& s = settings.Get(i);
    if (i > 0) filters += ";";
    // An 800x600 video with a 64x36 setting is scaled to 64x48 and then cropped to 64x36.
    filters +=
        base::Sprintf("[0:v]scale=w=%d:h=%d:force_original_aspect_ratio=increase,crop=%d:%d[out%d]",
                      s.Width, s.Height, s.Width, s.Height, i);
  }
  const ToolInput input = BX_TRY(PrepareToolInput(source, tools.cache_directory()));
  std::vector<std::string> args = {
      "-y", "-i", input.path, "-ss", "00:00:00.000", "-filter_complex", filters};
  auto outputs = std::make_shared<ToolOutputs>();
  for (size_t i = 0; i < settings.Size(); ++i) {
    const ResizeSetting& s = settings.Get(i);
    // ffmpeg applies options to the output file that follows them, so the path has to come last in
    // each group.
    args.insert(args.end(), {"-map", base::Sprintf("[out%d]", i), "-frames:v", "1"});
    if (s.Quality > 0) args.insert(args.end(), {"-q:v", base::Sprintf("%d", s.Quality)});
    args.push_back(outputs->Add(BX_TRY(AbsolutePath(s.TargetPath))));
  }
  AsyncTaskPtr task = BX_TRY(tools.CallFFMPEG("ffmpeg", JoinToolArguments(args)));
  return CommitWhenRun(HoldUntilRun(std::move(task), input.copy), std::move(outputs));
}

}  // namespace brendolax::platform
