/*
 * Builds the details shown for one medium and applies edits of place and capture time to many.
 * Details come from the metadata record stored with the row or, when there is none to read, from
 * what the host knows about the local file. Both ways fill the same structure and share the date
 * and size formatting, but the capture line and the coordinates come from the stored record only.
 * An edit is parsed in full before the store is updated, and indexing starts after the update has
 * succeeded.
 */
#include "core/library/medium_details.h"

#include <cmath>
#include <cstdlib>

#include "core/base/format.h"
#include "core/utils/number/byte_size.h"
#include "core/utils/run/timing.h"

namespace brendolax::library {
namespace {

std::string Join(const std::vector<std::string> &parts) {
  std::string out;
  for (const std::string &p : parts) {
    if (!out.empty()) out += " | ";
    out += p;
  }
  return out;
}

// Whole seconds, cut down: "45s", "1m30s", "1h0m5s".
std::string CompactDuration(float seconds) {
  const auto total = static_cast<int64_t>(seconds);
  const int64_t h = total / 3600;
  const int64_t m = total % 3600 / 60;
  std::string out;
  if (h > 0) out += base::Sprintf("%dh", h);
  // Zero minutes are written once there are hours: 3605 seconds is 1 hour, 0 minutes and 5
  // seconds, so "1h0m5s". 90.9 seconds is cut to 90 and gives "1m30s".
  if (m > 0 || h > 0) out += base::Sprintf("%dm", m);
  return out + base::Sprintf("%ds", total % 60);
}

std::string CaptureDetails(const api::MediaMetaData &record) {
  std::vector<std::string> parts;
  // Video values are read only when there is no photo record. Values that are zero are left out,
  // so aperture 1.8, exposure 0.008 and ISO 100 without a focal length give "ƒ/1.8 | 1/125 s | ISO
  // 100".
  if (const auto &photo = record.photo_meta_data) {
    if (photo->aperture > 0) parts.push_back(base::Sprintf("ƒ/%.1f", photo->aperture));
    if (photo->exposure_time > 0) parts.push_back(FormatExposure(photo->exposure_time));
    if (photo->focal_length > 0) parts.push_back(base::Sprintf("%.1f mm", photo->focal_length));
    if (photo->iso_speed != 0) parts.push_back(base::Sprintf("ISO %d", photo->iso_speed));
  } else if (const auto &video = record.video_meta_data) {
    if (video->fps > 0) parts.push_back(base::Sprintf("%.1f fps", video->fps));
    if (video->duration_in_seconds > 0)
      parts.push_back(CompactDuration(video->duration_in_seconds));
  }
  return Join(parts);
}

// "UTC" and the offset as ±hh:mm.
std::string TimeZone(const base::Time &t) {
  const int offset = t.OffsetSeconds();
  // The sign is dropped before dividing and written once in front; otherwise hours and minutes
  // would each carry a minus. An offset of -12600 seconds is 210 minutes, so "UTC-03:30".
  const int minutes = std::abs(offset) / 60;
  return base::Sprintf("UTC%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

void SetTimeTexts(MediaMetaData &out, const base::Time &t, const i18n::Translations &translations) {
  out.date = translations.FormatDate(t);
  out.time = translations.FormatTime(t);
  out.week_day = translations.FormatWeekday(t.Civil().weekday);
  out.time_zone = TimeZone(t);
}

}  // namespace

std::string FormatExposure(float seconds) {
  if (seconds >= 1) return base::Sprintf("%.1f s", seconds);
  // `seconds` must be above zero, which CaptureDetails checks before it calls.
  const float reciprocal = 1.0f / seconds;
  // Rounded, not cut, because the reciprocal of a stored 1/60 may come out just under 60 and would
  // then read "1/59 s".
  return base::Sprintf("1/%d s", static_cast<int64_t>(std::lround(reciprocal)));
}

MediaMetaData ConvertApiMetaData(const api::MediaMetaData &record,
                                 const i18n::Translations &translations) {
  MediaMetaData out{
      .size_bytes = record.file_size,
      .size_human = utils::FormatBytes(record.file_size),
      .name = record.name,
      .dimensions = base::Sprintf("%dx%d", record.width, record.height),
      .capture_details = CaptureDetails(record),
      .description = record.description.value_or(""),
  };
  SetTimeTexts(out, record.timestamp, translations);
  if (record.gps_coords) {
    out.gps_coordinates =
        GPSCoordinates{.lat = record.gps_coords->latitude, .lng = record.gps_coords->longitude};
  }
  if (record.device) out.camera = record.device->maker + " " + record.device->model;
  return out;
}

std::optional<MediaMetaData> MediumDetails::GetMetaData(int64_t id) {
  parts_.logger.Debug("called GetMetaData", "id", id);
  return parts_.crash.Protect([&] {
    // The result is dereferenced without a check. That holds because each path of the lambda
    // returns a value and none an error; a path added here that returns an error would break it.
    return *utils::MeasureDurationV(
        parts_.logger, "GetMetaData", [&]() -> base::Result<std::optional<MediaMetaData>> {
          const auto row = parts_.repo.FindMediaById(base::Context::Background(), id);
          if (!row) return std::nullopt;
          // The first test is for a record that decodes, the second for one being present at all.
          // If either fails, the local file is tried next.
          if (auto record = row->GetMetaData(); record && *record)
            return ConvertApiMetaData(**record, parts_.translations);
          if (!row->local_reference) return std::nullopt;
          return FromLocalFile(*row->local_reference);
        });
  });
}

std::optional<MediaMetaData> MediumDetails::FromLocalFile(const std::string &reference) {
  auto item = host_.LocalMediaItem(reference);
  // A host that cannot describe the file is logged and gives no details, so the caller sees the
  // same answer as for an unknown id.
  if (!item) {
    parts_.logger.Error("failed to fetch local item for metadata", "localReference", reference,
                        "err", item.error());
    return std::nullopt;
  }
  MediaMetaData out{
      .size_bytes = item->Size,
      .size_human = utils::FormatBytes(item->Size),
      .name = item->Name,
      .camera = item->Camera,
  };
  // Both sides must be known; otherwise the dimensions stay unset and do not read "0x0".
  if (item->Width > 0 && item->Height > 0)
    out.dimensions = base::Sprintf("%dx%d", item->Width, item->Height);
  // A date that does not parse leaves the four time texts unset, while size, name and camera are
  // still returned.
  if (auto added = base::Time::ParseRFC3339(item->DateAdded))
    SetTimeTexts(out, *added, parts_.translations);
  return out;
}

base::Result<> MediumDetails::BulkEditMetadata(const base::Context &ctx,
                                               const std::vector<int64_t> &ids,
                                               std::optional<GPSCoordinates> coordinates,
                                               std::string_view capture_time) {
  return utils::MeasureDurationE(parts_.logger, "BulkEditMetadata", [&]() -> base::Result<> {
    std::optional<api::GpsCoordinates> gps;
    if (coordinates) {
      gps = api::GpsCoordinates{.latitude = coordinates->lat, .longitude = coordinates->lng};
    }
    std::optional<base::Time> ts;
    // Empty text means no capture time was given and is passed on as no value; it is not treated
    // as a malformed time.
    if (!capture_time.empty()) {
      auto parsed = base::Time::ParseRFC3339(capture_time);
      // Returns before the store is called, so a malformed time changes no rows, even when
      // coordinates were given too.
      if (!parsed) return base::Errorf("failed to parse timestamp: %w", parsed.error());
      ts = *parsed;
    }
    if (auto updated = parts_.repo.BulkUpdateMetadata(ctx, ids, ts, gps); !updated) {
      return base::Errorf("failed to bulk update metadata: %w", updated.error());
    }
    // Reached only after a successful update; a failed one has already returned and starts no
    // indexing.
    start_index_(ctx);
    return base::Ok();
  });
}

}  // namespace brendolax::library
