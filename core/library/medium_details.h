// A medium's details as the details panel shows them, every text ready in the
// user's language: size, name, dimensions, capture date, weekday, time and
// zone, place, camera, exposure settings and description. And the opposite
// way, the capture time and place of several media set at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/media_metadata.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/i18n/translations.h"
#include "core/library/library_services.h"
#include "core/platform/platform.h"

namespace brendolax::library {

struct GPSCoordinates {
  double lat = 0;
  double lng = 0;

  friend bool operator==(const GPSCoordinates &, const GPSCoordinates &) = default;
};

// A text without a source stays empty.
struct MediaMetaData {
  int64_t size_bytes = 0;
  std::string size_human;
  std::string name;
  std::string dimensions;  // "<width>x<height>"
  std::string date;
  std::string week_day;
  std::string time;
  std::string time_zone;  // "UTC+02:00"
  std::optional<GPSCoordinates> gps_coordinates;
  std::string camera;
  std::string capture_details;  // parts joined by " | "
  std::string description;

  friend bool operator==(const MediaMetaData &, const MediaMetaData &) = default;
};

// The display record of a stored metadata record, in the translations'
// current language. Dates, times and weekdays are those of the capture time's
// own offset.
MediaMetaData ConvertApiMetaData(const api::MediaMetaData &record,
                                 const i18n::Translations &translations);

// An exposure time in seconds: "2.5 s" from one second up, else "1/250 s".
std::string FormatExposure(float seconds);

class MediumDetails {
 public:
  // Starts the index task under the context unless it runs.
  using StartIndex = std::function<void(const base::Context &)>;

  // `host` outlives the object.
  MediumDetails(const LibraryServices &parts, platform::Platform &host, StartIndex start_index)
      : parts_(parts), host_(host), start_index_(std::move(start_index)) {}

  // From the medium's metadata record; when that is missing or unreadable,
  // from the host's information on its local file. Nothing for an unknown id,
  // or when neither source serves.
  std::optional<MediaMetaData> GetMetaData(int64_t id);

  // Sets the place and/or the capture time (RFC 3339; empty is none) of every
  // medium in one transaction and has them labelled again. A time that does not
  // read fails before anything is written.
  base::Result<> BulkEditMetadata(const base::Context &ctx, const std::vector<int64_t> &ids,
                                  std::optional<GPSCoordinates> coordinates,
                                  std::string_view capture_time);

 private:
  std::optional<MediaMetaData> FromLocalFile(const std::string &reference);

  LibraryServices parts_;
  platform::Platform &host_;
  StartIndex start_index_;
};

}  // namespace brendolax::library
