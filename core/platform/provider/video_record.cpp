// The service's metadata record of a local video, from what the host reads of it.
#include <cstdint>
#include <limits>

#include "core/base/format.h"
#include "core/platform/provider/provider.h"
#include "core/utils/time/capture_time.h"

namespace brendolax::platform {

using base::Errorf;
using base::Result;

namespace {

// Inclusive, and applied to the video's own timestamp as well as to the fallback date: 1900
// passes, 1899 fails.
constexpr int kEarliestYear = 1900;

// The record's size field has 32 bits; a larger video reports the largest size it can
// rather than a wrapped-around small one.
uint32_t SaturatedFileSize(int64_t size) {
  // Without this a negative size would turn into a huge unsigned one. At the other end, 5000000000
  // bytes are reported as 4294967295, not as the wrapped 705032704.
  if (size <= 0) return 0;
  return size > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                     : static_cast<uint32_t>(size);
}

bool IsPlausible(const base::Time& t) { return !t.IsZero() && t.Civil().year >= kEarliestYear; }

}  // namespace

// Copies the host's fields, then settles the timestamp: the video's own if it has one, otherwise
// one derived from the item's date added, its name and the host's UTC offset.
Result<api::MediaMetaData> Provider::GetVideoMetaData(const base::Context&,
                                                      const LocalMediaItem& item) {
  const std::string& reference = item.LocalReference;
  auto host_record = platform_->GetVideoMetaData(reference);
  if (!host_record)
    return Errorf("unable to get video metadata for %s: %w", reference, host_record.error());
  const VideoMetaData& video = *host_record;
  logger_.Debug(base::Sprintf("Received video metadata for %s: %s", reference, video.String()));

  api::MediaMetaData record;
  record.media_type = api::MediaType::kVideo;
  record.name = video.Name;
  record.file_size = SaturatedFileSize(video.Size);
  record.width = video.GetCorrectedWidth();
  record.height = video.GetCorrectedHeight();
  if (video.GpsCoordinates)
    record.gps_coords =
        api::GpsCoordinates{video.GpsCoordinates->Latitude, video.GpsCoordinates->Longitude};
  if (video.Device) record.device = api::DeviceInfo{video.Device->Maker, video.Device->Model};
  record.video_meta_data =
      api::VideoMetaData{static_cast<float>(video.DurationInSeconds), static_cast<float>(video.Fps),
                         static_cast<uint64_t>(video.BitsPerSecond)};

  // A timestamp that is present decides alone. If it is malformed or implausible the call fails
  // and does not turn to the fallback.
  if (!video.Timestamp.empty()) {
    auto parsed = base::Time::ParseRFC3339(video.Timestamp);
    if (!parsed) return Errorf("parse video timestamp for %s: %w", reference, parsed.error());
    if (!IsPlausible(*parsed))
      return Errorf("invalid video timestamp for %s: %s", reference, video.Timestamp);
    record.timestamp = *parsed;
    return record;
  }
  // Only validates: the parsed value is dropped and EnforceTimestamp gets the original string. An
  // empty date skips the check and is passed on empty.
  if (!item.DateAdded.empty()) {
    auto added = base::Time::ParseRFC3339(item.DateAdded);
    if (!added) return Errorf("parse video fallback date for %s: %w", reference, added.error());
    if (added->Civil().year < kEarliestYear)
      return Errorf("invalid video fallback date for %s: %s", reference, item.DateAdded);
  }
  // Asked for only on the fallback path, so a host that cannot tell its offset does not fail
  // videos with their own timestamp.
  auto offset = platform_->GetCurrenUTCOffsetMinutes();
  if (!offset) return Errorf("get video fallback timezone: %w", offset.error());
  record.timestamp = utils::EnforceTimestamp(base::Time(), item.DateAdded, item.Name, *offset);
  return record;
}

}  // namespace brendolax::platform
