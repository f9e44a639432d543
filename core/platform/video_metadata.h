// The properties of one video as the host reports them, with their log texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brendolax::platform {

struct GPSCoordinates {
  double Latitude = 0;  // degrees
  double Longitude = 0;
  // "lat=%f, long=%f".
  std::string String() const;
};

struct DeviceInfo {
  std::string Model;
  std::string Maker;
  // "Model: %s, Maker: %s".
  std::string String() const;
};

struct VideoMetaData {
  int Width = 0;  // of the coded frame
  int Height = 0;
  double DurationInSeconds = 0;
  int64_t Size = 0;  // bytes
  std::optional<GPSCoordinates> GpsCoordinates;
  std::optional<DeviceInfo> Device;
  std::string Timestamp;  // RFC 3339; empty when the video carries none
  std::string Codec;
  int64_t BitsPerSecond = 0;
  int Rotation = 0;  // display rotation in degrees
  std::string Name;
  double Fps = 0;

  // The displayed sides: a quarter-turn rotation swaps them.
  int GetCorrectedWidth() const;
  int GetCorrectedHeight() const;
  // Thirteen lines for logs, one per field between "VideoMetaData {" and "}".
  std::string String() const;
};

}  // namespace brendolax::platform
