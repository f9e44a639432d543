/*
 * Folds an ffprobe report into one VideoMetaData. The streams come first, in report order, each
 * writing into the same record; the container's tags follow, so that a container date replaces a
 * stream's; the bit rate is computed last because it needs the final duration. An unreadable
 * number in a stream becomes 0 or leaves its field alone, while an unreadable coordinate or
 * creation date is passed up through BX_TRY and ends the conversion without a record.
 */
#include "core/platform/video/video_conversion.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

#include "core/base/format.h"
#include "core/base/time.h"
#include "core/platform/location_pattern.h"

namespace brendolax::platform {

namespace {

constexpr std::string_view kDisplayMatrix = "Display Matrix";
constexpr const char* kModelTag = "com.apple.quicktime.model";
constexpr const char* kMakeTag = "com.apple.quicktime.make";
constexpr const char* kIsoLocationTag = "com.apple.quicktime.location.ISO6709";
constexpr const char* kLocationTag = "location";
constexpr const char* kCreationDateTag = "com.apple.quicktime.creationdate";
constexpr const char* kCreationTimeTag = "creation_time";

// A decimal number in full, with an optional sign; nothing for any other text and for
// a value outside the type's range.
template <class Float>
std::optional<Float> ParseNumber(std::string_view text) {
  std::string_view rest = text;
  // std::from_chars accepts a leading minus but no plus, so the plus is dropped by hand. The
  // second test keeps "+-5" from then being read as -5.
  if (rest.starts_with('+')) {
    rest.remove_prefix(1);
    if (rest.starts_with('-')) return std::nullopt;
  }
  Float value{};
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  // Comparing the end refuses trailing text such as "9.2s". "inf" still passes, as from_chars
  // reads it, so callers must cope with values that are not finite.
  if (rest.empty() || ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return value;
}

// Reads at single precision and then widens: "48.8577" gives the double equal to 48.8577f, not the
// double nearest to the text.
base::Result<double> ParseCoordinate(std::string_view text) {
  const std::optional<float> value = ParseNumber<float>(text);
  if (!value) return base::Errorf("parsing %q: invalid syntax", text);
  return static_cast<double>(*value);
}

// Null means the key is absent; a tag with an empty value still counts as present. The pointer
// goes into the map and is good only while that entry lives.
const std::string* Tag(const std::map<std::string, std::string>& tags, const char* key) {
  const auto it = tags.find(key);
  return it == tags.end() ? nullptr : &it->second;
}

// The position of an ISO 6709 value ("+48.8577+002.2950+035.000/"); the altitude is not
// used. A value that holds no position is logged and changes nothing.
base::Result<> ReadPlace(const std::string& value, VideoMetaData& meta,
                         const base::Logger& logger) {
  std::string lat, lon;
  // A partial match finds the position anywhere in the value. The pattern also lets through a text
  // like "+48.8.5", so the parsing below can still fail.
  if (!RE2::PartialMatch(value, LocationPattern(), &lat, &lon)) {
    logger.Warn(base::Sprintf("ignoring invalid iso6709 location tag: %s", value));
    return base::Ok();
  }
  const double latitude = BX_TRY(ParseCoordinate(lat));
  const double longitude = BX_TRY(ParseCoordinate(lon));
  // Set only once both numbers are read, and as a whole, so latitude and longitude cannot come
  // from two different tags.
  meta.GpsCoordinates = GPSCoordinates{latitude, longitude};
  return base::Ok();
}

// QuickTime writes the zone without a colon ("2024-05-01T10:11:12+0200"); other writers
// use RFC 3339. The error is the RFC 3339 reading's.
base::Result<base::Time> ParseCreationDate(std::string_view text) {
  if (text.size() > 5) {
    // For "2024-05-01T10:11:12+0200" the last five characters are "+0200", and the text becomes
    // "…+02" + ":" + "00". With "+02:00" they are "02:00", which has no sign in front, so the text
    // goes to the plain reading.
    const std::string_view zone = text.substr(text.size() - 5);
    const bool numeric_zone = (zone[0] == '+' || zone[0] == '-') &&
                              zone.substr(1).find_first_not_of("0123456789") == std::string::npos;
    if (numeric_zone) {
      const std::string with_colon =
          std::string(text.substr(0, text.size() - 2)) + ":" + std::string(zone.substr(3));
      // A failure here falls through, so that the error quotes the text as it was given and not
      // the one with the added colon.
      if (auto t = base::Time::ParseRFC3339(with_colon)) return t;
    }
  }
  return base::Time::ParseRFC3339(text);
}

// Runs once per video stream on the same record. Sides, duration and timestamp are overwritten
// even by 0 or an empty text; frame rate and bit rate change only when the stream has a usable
// one.
void ReadVideoStream(const Stream& s, VideoMetaData& meta) {
  meta.Width = static_cast<int>(s.Width);
  meta.Height = static_cast<int>(s.Height);
  meta.DurationInSeconds = ParseNumber<double>(s.Duration).value_or(0);
  if (!s.AvgFrameRate.empty()) {
    const std::string_view rate = s.AvgFrameRate;
    const size_t slash = rate.find('/');
    if (slash != std::string_view::npos) {
      // The denominator ends at a second slash, so "10/1/7" reads as 10 / 1. The division is in
      // floating point: "30000/1001" gives about 29.97 and "0/0" gives NaN.
      const std::string_view second = rate.substr(slash + 1);
      const auto num = ParseNumber<double>(rate.substr(0, slash));
      const auto den = ParseNumber<double>(second.substr(0, second.find('/')));
      if (num && den) meta.Fps = *num / *den;
    }
  }
  if (s.BitRate > 0) meta.BitsPerSecond = s.BitRate;
  const auto created = s.Tags.find(kCreationTimeTag);
  meta.Timestamp = created == s.Tags.end() ? "" : created->second;
  for (const SideDataItem& side : s.SideDataList) {
    if (side.SideDataType == kDisplayMatrix && (side.Rotation == 90 || side.Rotation == -90)) {
      // Each matching entry swaps, so two of them cancel out. Rotation stays 0, which keeps
      // GetCorrectedWidth and GetCorrectedHeight from swapping the sides a second time.
      std::swap(meta.Width, meta.Height);
    }
  }
}

base::Result<> ReadContainerTags(const std::map<std::string, std::string>& tags,
                                 VideoMetaData& meta, const base::Logger& logger) {
  if (const std::string* model = Tag(tags, kModelTag)) {
    // Whichever tag is present creates the device, so Device stays empty when the container has
    // neither.
    if (!meta.Device) meta.Device.emplace();
    meta.Device->Model = *model;
  }
  if (const std::string* make = Tag(tags, kMakeTag)) {
    if (!meta.Device) meta.Device.emplace();
    meta.Device->Maker = *make;
  }
  // Read second, a place in "location" stands over the QuickTime one.
  if (const std::string* place = Tag(tags, kIsoLocationTag))
    BX_TRY(ReadPlace(*place, meta, logger));
  if (const std::string* place = Tag(tags, kLocationTag)) BX_TRY(ReadPlace(*place, meta, logger));
  if (const std::string* date = Tag(tags, kCreationDateTag)) {
    // Formatting with 0 fraction digits cuts "12.75" seconds to "12". creation_time is looked at
    // only when this tag is absent, and is then copied unparsed, even if empty.
    meta.Timestamp = BX_TRY(ParseCreationDate(*date)).FormatRFC3339(0);
  } else if (const std::string* created = Tag(tags, kCreationTimeTag)) {
    meta.Timestamp = *created;
  }
  return base::Ok();
}

// Size × 8 over the duration rounded up to whole seconds; 0 for a duration too long to
// count in seconds.
int64_t ComputedBitRate(int64_t size, double duration) {
  const double seconds = std::ceil(duration);
  // Written as a negation so that NaN is caught along with infinity; converting either to int64_t
  // would be undefined. The caller passes a duration above 0, so the divisor is at least 1:
  // 10,000,000 bytes over 9.2 s give 80,000,000 / 10 = 8,000,000.
  if (!(seconds < 9.0e18)) return 0;
  return size * 8 / static_cast<int64_t>(seconds);
}

}  // namespace

base::Result<VideoMetaData> ConvertFFMpegDataToVideoMetaData(const FFMpegData& data,
                                                             const LocalMediaItem& item,
                                                             int64_t size,
                                                             const base::Logger& logger) {
  VideoMetaData meta;
  meta.Name = item.Name;
  meta.Size = size;
  for (const Stream& s : data.Streams) {
    if (s.CodecType == "video") {
      ReadVideoStream(s, meta);
    } else if (!s.Duration.empty()) {
      // Only a longer duration replaces the one so far, and a video stream further on overwrites
      // it again. With no video stream, this is the record's only source of a duration.
      const double duration = ParseNumber<float>(s.Duration).value_or(0);
      if (meta.DurationInSeconds < duration) meta.DurationInSeconds = duration;
    }
  }
  BX_TRY(ReadContainerTags(data.Format.Tags, meta, logger));
  if (meta.BitsPerSecond == 0 && meta.DurationInSeconds > 0) {
    meta.BitsPerSecond = ComputedBitRate(meta.Size, meta.DurationInSeconds);
  }
  return meta;
}

}  // namespace brendolax::platform
