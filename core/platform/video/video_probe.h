// The two ffprobe runs of a video: by path for a file on disk, through standard input
// for a stream (a zip member, decompressed on the fly and never written to disk). Only
// the report on standard output is decoded; the tool's messages are not part of it.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/io.h"
#include "core/base/log.h"
#include "core/platform/records.h"
#include "core/platform/tools/desktop_tools.h"
#include "core/platform/video/ffprobe_report.h"
#include "core/platform/video_metadata.h"

namespace brendolax::platform {

// The report of the file at `path`, probed under `ctx` (its end kills the tool). A
// failed run gives the task's error with the tool's output sections; an undecodable
// report "error unmarshalling json for <path> : …".
base::Result<FFMpegData> ExtractProbeData(const base::Context& ctx, const std::string& path,
                                          const DesktopTools& tools);

// The record of the video `item` whose bytes `input` gives, `size` of them: the stream
// is ffprobe's standard input. A failed run reads "call to ffmpeg failed: …", an
// undecodable report names the item's Name.
base::Result<VideoMetaData> ExtractVideoMetaDataReader(const base::Context& ctx,
                                                       const LocalMediaItem& item,
                                                       base::Reader& input, int64_t size,
                                                       const DesktopTools& tools,
                                                       const base::Logger& logger);

}  // namespace brendolax::platform
