// What a video becomes before its upload, all inside a work directory of its
// own: the web rendition "1920le" transcoded to H.264 and AAC and cut into
// fragmented-MP4 segments (the initialisation segment first), and the imported
// file "orig" cut into as many raw parts. Each file is listed with its sealed
// size and its duration.
//
//   W/1920le/video.mp4                  the transcoded rendition (not sent)
//   W/1920le_0000.mp4, W/1920le_0001.m4s …   its segments
//   W/orig/seg0000.m4s …                the parts of the imported file
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/api/media_metadata.h"
#include "core/api/media_records.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/queries/medium.h"
#include "core/media/read_closer_with_size.h"
#include "core/platform/platform.h"
#include "core/platform/tools/transcode.h"
#include "core/platform/video_metadata.h"
#include "core/upload/photo_upload.h"
#include "core/upload/upload_file.h"

namespace brendolax::upload {

inline constexpr std::string_view kWebVideoRep = "1920le";
inline constexpr std::string_view kOriginalRep = "orig";
// The segmenter's target: below any key-frame distance, so each key frame
// starts a segment.
inline constexpr uint32_t kSegmentTargetMs = 5;
// The web rendition's bit rate cap, in Mbit/s.
inline constexpr double kMaxWebVideoMbps = 4.0;

using EncodingSettingsMap = std::map<std::string, platform::EncodingSettings>;

// The one setting "1920le": H.264 at the source's size within 1920 (even
// sides), 4 Mbit/s or three quarters of the source's rate when that is less,
// and at least 30 fps. `video` may be null.
base::Result<EncodingSettingsMap> CalculateEncodingSettings(const platform::VideoMetaData* video,
                                                            int width, int height);

struct VideoPreProcessingResult {
  api::MediaMetaData meta_data;
  api::Chunks chunks;
  // The still images of the video, added by the upload.
  std::optional<PhotoPreProcessResult> preview;
  std::string work_dir;

  // Every chunk ("video_<rep>_%04d", object key "<id>/chunks/<rep>/%04d"), then
  // every still image ("preview_<name>", object key "<id>/<name>"). The service
  // must give one address per chunk and per image, and none for anything else:
  // any other answer fails before a file is sent.
  base::Result<UploadFiles> BuildUploadFiles(
      const std::string& local_reference, const std::string& remote_id,
      const std::map<std::string, std::string>& preview_urls,
      const std::map<std::string, std::vector<std::string>>& chunk_urls,
      bool use_checksum_header) const;
};

// Transcodes, segments and splits the medium's video (its reference names the
// file, its metadata record gives size, rate and duration); `original` is the
// imported file at its start. Files already written stay in the work directory,
// which is the caller's.
base::Result<VideoPreProcessingResult> PrepareVideo(
    const base::Context& ctx, const base::Logger& logger, const db::Medium& medium,
    const std::string& work_dir, platform::Platform& platform, media::ReadCloserWithSize& original);

// One segment list per setting, the initialisation segment first (duration 0).
base::Result<api::Chunks> PrepareHLS(const base::Context& ctx, const base::Logger& logger,
                                     const db::Medium& medium, const std::string& work_dir,
                                     const EncodingSettingsMap& settings,
                                     platform::Platform& platform);

// Cuts `source` into at most `count` parts "seg%04d.m4s" in `dir`, each
// total/count + 1 bytes but the last, each lasting duration/count; a file that
// ends exactly at a part's end gets no empty part after it.
base::Result<std::vector<api::Segment>> SplitFile(const base::Logger& logger, base::Reader& source,
                                                  int64_t total_size, const std::string& dir,
                                                  int count, double duration_seconds);

}  // namespace brendolax::upload
