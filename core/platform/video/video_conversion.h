// ffprobe's report turned into the video record the core keeps: the displayed size,
// duration, frame rate, bit rate, creation time, capturing device and place.
#pragma once

#include <cstdint>

#include "core/base/error.h"
#include "core/base/log.h"
#include "core/platform/records.h"
#include "core/platform/video/ffprobe_report.h"
#include "core/platform/video_metadata.h"

namespace brendolax::platform {

// The record of the video `item` of `size` bytes (the file's, or a zip member's
// uncompressed size). The last video stream decides width, height, duration and creation
// time, a quarter-turn display matrix swapping the sides; a later non-video stream that
// runs longer lengthens the duration. The container's QuickTime tags give the device,
// the place ("location" over "com.apple.quicktime.location.ISO6709") and the creation
// date. Without a bit rate in the report, it is computed from size and duration.
//
// A location tag that is no ISO 6709 position is logged as a warning and ignored; one
// whose latitude or longitude is no number, and a creation date in neither accepted
// form, fail the conversion.
base::Result<VideoMetaData> ConvertFFMpegDataToVideoMetaData(const FFMpegData& data,
                                                             const LocalMediaItem& item,
                                                             int64_t size,
                                                             const base::Logger& logger);

}  // namespace brendolax::platform
