// The desktop's video metadata: one ffprobe run per video, by path for a file on disk,
// through standard input for a member of a zip archive.
#include "core/platform/desktop/desktop_platform.h"
#include "core/platform/readers/original_reader.h"
#include "core/platform/readers/zip_path.h"
#include "core/platform/video/video_conversion.h"
#include "core/platform/video/video_probe.h"

namespace brendolax::platform {

base::Result<VideoMetaData> DesktopPlatform::GetVideoMetaData(const std::string& reference) {
  const platform::LocalMediaItem item = BX_TRY(LocalMediaItem(reference));
  // The probes run to their end: nothing here cancels them.
  const base::Context ctx = base::Context::Background();
  if (IsZipMemberPath(reference)) {
    const media::ReadCloserWithSizePtr reader = BX_TRY(GetOriginalReader(reference));
    const CloseOnExit close{*reader};
    return ExtractVideoMetaDataReader(ctx, item, *reader, reader->Size(), tools_, logger_);
  }
  // The file is opened only once the probe has finished, and only for its size.
  const FFMpegData data = BX_TRY(ExtractProbeData(ctx, reference, tools_));
  const media::ReadCloserWithSizePtr reader = BX_TRY(GetOriginalReader(reference));
  const CloseOnExit close{*reader};
  return ConvertFFMpegDataToVideoMetaData(data, item, reader->Size(), logger_);
}

}  // namespace brendolax::platform
