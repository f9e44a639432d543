// The records of ffprobe's JSON report ("-print_format json -show_format -show_streams"):
// the streams in ffprobe's order and the container with its tags.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"

namespace brendolax::platform {

struct SideDataItem {
  std::string SideDataType;  // "side_data_type", the kind of side data
  int64_t Rotation = 0;      // "rotation", degrees
};

struct Stream {
  int64_t Index = 0;
  std::string CodecName;
  std::string CodecType;  // "video", "audio" and others
  int64_t Width = 0;      // coded pixels
  int64_t Height = 0;
  std::string Duration;      // seconds as decimal text
  std::string AvgFrameRate;  // numerator "/" denominator
  int64_t BitRate = 0;       // bits per second; the report writes it as a quoted number
  std::map<std::string, std::string> Tags;
  std::vector<SideDataItem> SideDataList;

  // The average frame rate when it is two base-10 integers around one "/", else 0.
  double GetFPS() const;
};

struct Format {
  std::map<std::string, std::string> Tags;
  int64_t NbStreams = 0;
  std::string FormatName;
};

struct FFMpegData {
  std::vector<Stream> Streams;
  platform::Format Format;

  // The first stream of that codec type, copied; none when there is no such stream.
  std::optional<Stream> GetVideoStream() const;
  std::optional<Stream> GetAudioStream() const;
};

// Decodes a report. Keys not listed above are ignored and absent or null ones leave
// their field empty; a value whose JSON type does not fit its field, or text that is no
// JSON object, fails the whole decode.
base::Result<FFMpegData> DecodeFFMpegData(std::string_view json);

}  // namespace brendolax::platform
