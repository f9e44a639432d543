/*
 * Writes the records as log text and derives the displayed sides from the stored ones and
 * Rotation. Nothing here changes a record.
 */
#include "core/platform/video_metadata.h"

#include "core/base/format.h"

namespace brendolax::platform {

namespace {

// Every value but 0 and 180 counts, so 90, -90 and 270 all swap the sides without being normalised
// first.
bool QuarterTurn(int rotation) { return rotation != 0 && rotation != 180; }

}  // namespace

std::string GPSCoordinates::String() const {
  return base::Sprintf("lat=%f, long=%f", Latitude, Longitude);
}

std::string DeviceInfo::String() const {
  return base::Sprintf("Model: %s, Maker: %s", Model, Maker);
}

// A 1920 × 1080 record with Rotation 90 gives 1080 here and 1920 as the height.
int VideoMetaData::GetCorrectedWidth() const { return QuarterTurn(Rotation) ? Height : Width; }

int VideoMetaData::GetCorrectedHeight() const { return QuarterTurn(Rotation) ? Width : Height; }

std::string VideoMetaData::String() const {
  // An absent optional prints as "nil", which tells it from a position of 0, 0.
  const std::string gps = GpsCoordinates ? GpsCoordinates->String() : "nil";
  const std::string device = Device ? Device->String() : "nil";
  // The arguments must keep the order of the format's lines.
  return base::Sprintf(
      "VideoMetaData {\n"
      "  Name: %q\n"
      "  Width: %d\n"
      "  Height: %d\n"
      "  DurationInSeconds: %.2f\n"
      "  Size: %d bytes\n"
      "  GpsCoordinates: %s\n"
      "  DeviceInfo: %s\n"
      "  Timestamp: %s\n"
      "  Codec: %s\n"
      "  BitsPerSecond: %d\n"
      "  Rotation: %d°\n"
      "  Fps: %.2f\n"
      "}",
      Name, Width, Height, DurationInSeconds, Size, gps, device, Timestamp, Codec, BitsPerSecond,
      Rotation, Fps);
}

}  // namespace brendolax::platform
