/*
 * Computes a medium's aspect ratio and renders its metadata as readable text. The text is built as
 * an array of finished lines joined at the end, with small helpers for the optional fields and the
 * label list.
 */
#include "core/api/media_metadata.h"

#include <fmt/format.h>

#include "core/base/format.h"

namespace brendolax::api {

namespace {

// show runs only when a value is present, so the formatters below may use it unchecked. It must
// return std::string, so that both branches of the conditional share a type.
template <class T, class Show>
std::string OrNotAvailable(const std::optional<T>& value, Show show) {
  return value ? show(*value) : "N/A";
}

std::string LabelList(const std::vector<ID>& labels) {
  std::string out;
  for (const ID& label : labels) {
    // The separator goes before each label but the first: 1 and 2 give "1, 2", and an empty list
    // gives an empty text.
    if (!out.empty()) out += ", ";
    out += label.String();
  }
  return out;
}

}  // namespace

float MediaMetaData::AspectRatio() const {
  if (width == 0 || height == 0) return 0;
  // Both sides are converted before dividing; integer division would turn 4000 by 3000 into 1
  // instead of 1.3333334.
  return static_cast<float>(width) / static_cast<float>(height);
}

std::string MediaMetaData::String() const {
  using base::Sprintf;
  // Commas and indentation are part of each line, and the tests compare them exactly, so a change
  // of spacing here must be made there too.
  const std::string lines[] = {
      "MediaMetaData{",
      Sprintf("  MediaType: %d,", media_type),
      Sprintf("  Name: %s,", name),
      Sprintf("  Description: %s,",
              OrNotAvailable(description, [](const std::string& d) { return d; })),
      Sprintf("  FileSize: %d,", file_size),
      Sprintf("  Width: %d, Height: %d,", width, height),
      Sprintf("  GpsCoords: %s,", OrNotAvailable(gps_coords,
                                                 [](const GpsCoordinates& g) {
                                                   // Six decimals: 48.2081743 is shown as 48.208174.
                                                   return Sprintf("Latitude: %.6f, Longitude: %.6f",
                                                                  g.latitude, g.longitude);
                                                 })),
      Sprintf("  Device: %s,", OrNotAvailable(device,
                                              [](const DeviceInfo& d) {
                                                return Sprintf("Maker: %s, Model: %s", d.maker,
                                                               d.model);
                                              })),
      Sprintf("  Timestamp: %s,", timestamp.FormatRFC3339(0)),
      Sprintf("  PhotoMetaData: %s,",
              OrNotAvailable(
                  photo_meta_data,
                  [](const PhotoMetaData& p) {
                    return Sprintf(
                        "IsoSpeed: %d, ExposureTime: %.2f, FocalLength: %.2f, Aperture: %.2f",
                        p.iso_speed, p.exposure_time, p.focal_length, p.aperture);
                  })),
      Sprintf("  VideoMetaData: %s,", OrNotAvailable(video_meta_data,
                                                     [](const VideoMetaData& v) {
                                                       return Sprintf(
                                                           "DurationInSeconds: %.2f, Fps: %.2f",
                                                           v.duration_in_seconds, v.fps);
                                                     })),
      Sprintf(" SHA1: %s,", OrNotAvailable(sha1_hash,
                                           [](const crypto::Bytes& h) {
                                             // Two hex digits per byte, so the bytes 00 ff 10
                                             // become "00ff10" and keep their leading zero.
                                             return fmt::format("{:02x}", fmt::join(h, ""));
                                           })),
      Sprintf(" XXH3: %s", OrNotAvailable(xxh3_hash, [](uint64_t h) { return std::to_string(h); })),
      Sprintf(" SearchLabels: [%s]", LabelList(search_labels)),
      "}",
  };
  // Newlines go between the lines, so the text ends with the closing brace.
  return fmt::format("{}", fmt::join(lines, "\n"));
}

}  // namespace brendolax::api
