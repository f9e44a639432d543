/*
 * Makes a photo's renditions with a single ffmpeg process, so the source is decoded once for all
 * settings. Each setting becomes one chain in a filter graph and one output that picks up that
 * chain's result by its label. The command is assembled first, then run, and the outputs are
 * committed only after ffmpeg succeeded.
 */
#include "core/platform/resize/ffmpeg_resize.h"

#include <algorithm>
#include <vector>

#include "core/base/format.h"
#include "core/platform/paths.h"
#include "core/platform/tools/command_error.h"
#include "core/platform/tools/ffmpeg_run.h"
#include "core/platform/tools/tool_outputs.h"

namespace brendolax::platform {

namespace {

constexpr mode_t kOutputFolderMode = 0700;

// The filter that makes one setting's image from the upright frame.
std::string Scaling(const ResizeSetting& s) {
  // Equal sides fill the square and cut the overhang: 4000x3000 for 200x200 is scaled to 267x200,
  // then cropped to 200x200.
  if (s.Width == s.Height) {
    return base::Sprintf("scale=w=%d:h=%d:force_original_aspect_ratio=increase,crop=%d:%d", s.Width,
                         s.Height, s.Width, s.Height);
  }
  // -1 lets ffmpeg derive the side from the aspect ratio: 4000x3000 with height 1080 becomes 1440
  // wide.
  if (s.Width <= 0) return base::Sprintf("scale=w=-1:h=%d", s.Height);
  if (s.Height <= 0) return base::Sprintf("scale=w=%d:h=-1", s.Width);
  return base::Sprintf("scale=w=%d:h=%d:force_original_aspect_ratio=decrease", s.Width, s.Height);
}

}  // namespace

base::Result<> FFmpegResize(const base::Context& ctx, const std::string& source,
                            const ResizeSettingList& settings) {
  const std::string input = BX_TRY(AbsolutePath(source));
  std::string filters;
  for (size_t i = 0; i < settings.Size(); ++i) {
    // Two settings give "[0:v]...[out0];[0:v]...[out1]". The index in the label must match the one
    // in "-map" below.
    filters += base::Sprintf("%s[0:v]%s[out%d]", i > 0 ? ";" : "", Scaling(settings.Get(i)), i);
  }
  // ffmpeg turns the frame upright by the file's orientation before the filters see it.
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error",           "-y",
                                   "-i",           input,       "-filter_complex", filters};
  ToolOutputs outputs;
  // ffmpeg applies output options to the next output path, so each setting's options must directly
  // precede its own path.
  for (size_t i = 0; i < settings.Size(); ++i) {
    const ResizeSetting& s = settings.Get(i);
    const std::string target = BX_TRY(AbsolutePath(s.TargetPath));
    if (base::Result<> made = MakeDirectories(DirectoryOf(target), kOutputFolderMode); !made) {
      return base::Errorf("failed to create resize output directory for %s: %w", s.TargetPath,
                          made.error());
    }
    // The still-image encoder: the default one for WebP writes an animation.
    args.insert(args.end(),
                {"-map", base::Sprintf("[out%d]", i), "-frames:v", "1", "-c:v", "libwebp",
                 "-quality", std::to_string(std::clamp(s.Quality, 0, 100)), outputs.Add(target)});
  }
  const ToolRun run = CallFFMPEG(ctx, "ffmpeg", args);
  base::Result<> done = WrapCommandOutputError(run.error, run.exit_code, "ffmpeg", args,
                                               run.standard_output, run.standard_error);
  // Must come after the check of the run, or a failed run could replace existing targets.
  if (done) done = outputs.Commit();
  if (!done) return base::Errorf("could not resize with ffmpeg %s: %w", source, done.error());
  return base::Ok();
}

}  // namespace brendolax::platform
