/*
 * Builds a photo's record by layering sources, later ones replacing earlier ones.
 * ReadPhotoMetadata turns the stream into tag maps and, where known, a decoded size; the helpers
 * each pick one part of the record out of those maps. The item's own position and then the device
 * platform's dimensions are laid over that. The stream's size, the UTC offset and the capture time
 * come last, and an error on the way returns before the record does.
 */
#include "core/photo/extract_metadata.h"

#include <string>
#include <string_view>

#include "core/base/format.h"
#include "core/base/unicode.h"
#include "core/photo/photo_gps.h"
#include "core/photo/photo_timestamp.h"
#include "core/photo/read_metadata.h"
#include "core/photo/trim.h"
#include "core/utils/time/capture_time.h"

namespace brendolax::photo {

namespace {

// At most `max` bytes, never ending inside a UTF-8 character.
std::string CutUtf8(const std::string& s, size_t max) {
  // Past this line s is longer than max, so s[cut] below is in range.
  if (s.size() <= max) return s;
  size_t cut = max;
  // A character is at most four bytes: at most three continuation bytes to give back.
  for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80; ++i) {
    // With max 2000 and a three-byte character at 1998 to 2000, s[2000] and s[1999] are
    // continuation bytes, so the cut moves to 1998 and drops the character whole.
    --cut;
  }
  return s.substr(0, cut);
}

// The last element of a path; trailing separators do not count.
std::string BaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return ".";
  // The loop above keeps one character, so a path of slashes alone arrives here as "/".
  if (path == "/") return "/";
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The camera, whose maker and model become camera labels: older cameras write them in
// Latin-1, and a label's record must be UTF-8 for every peer to read it.
std::optional<api::DeviceInfo> Device(const TagMaps& tags) {
  const std::string* make = TagText(tags.exif, "Make");
  const std::string* model = TagText(tags.exif, "Model");
  // One tag is enough for a device; the other text is then empty.
  if (!make && !model) return std::nullopt;
  return api::DeviceInfo{base::Utf8OrLatin1(TrimSpace(make ? *make : "")),
                         base::Utf8OrLatin1(TrimSpace(model ? *model : ""))};
}

// The first non-empty text in this order wins. Texts are not trimmed, so one of spaces alone
// counts as a description.
std::optional<std::string> Description(const TagMaps& tags) {
  const std::pair<const TagMap*, std::string_view> sources[] = {{&tags.exif, "UserComment"},
                                                                {&tags.exif, "ImageDescription"},
                                                                {&tags.xmp, "Description"},
                                                                {&tags.xmp, "ImageDescription"},
                                                                {&tags.iptc, "Caption-Abstract"}};
  for (const auto& [map, name] : sources) {
    const std::string* text = TagText(*map, name);
    if (text && !text->empty()) return CutUtf8(*text, kMaxDescriptionBytes);
  }
  return std::nullopt;
}

// Values the file lacks become 0. An orientation alone still gives a record, with all four values
// 0, so an empty result means that none of the five tags could be read.
std::optional<api::PhotoMetaData> Exposure(const TagMap& exif) {
  const auto rational = [&](std::string_view name) {
    const TagValue* v = FindTag(exif, name);
    return v ? FirstRational(*v) : std::nullopt;
  };
  const auto aperture = rational("FNumber");
  const auto exposure = rational("ExposureTime");
  const auto focal = rational("FocalLength");
  const TagValue* iso_value = FindTag(exif, "ISO");
  const auto iso = iso_value ? FirstUint16(*iso_value) : std::nullopt;
  if (!aperture && !exposure && !focal && !iso && !TagUint16(exif, "Orientation")) {
    return std::nullopt;
  }
  return api::PhotoMetaData{.iso_speed = iso.value_or(0),
                            .exposure_time = exposure.value_or(0),
                            .focal_length = focal.value_or(0),
                            .aperture = aperture.value_or(0)};
}

// EXIF orientations 5 to 8 swap the sides of the picture; a missing one counts as not turned.
bool TurnedByAQuarter(const TagMap& exif) {
  const auto orientation = TagUint16(exif, "Orientation");
  return orientation && *orientation >= 5 && *orientation <= 8;
}

}  // namespace

base::Result<api::MediaMetaData> ExtractPhotoMetaData(const base::Context&, const PhotoItem& item,
                                                      DevicePlatform& platform, std::istream& in,
                                                      const base::Logger& logger,
                                                      base::Clock& clock) {
  auto read = ReadPhotoMetadata(in, item.name, logger);
  if (!read) {
    return base::Errorf("failed to decode photo metadata for %s: %w", item.name, read.error());
  }
  const TagMaps& tags = read->tags;

  api::MediaMetaData record;
  // Missing dimensions become 0, which the check for too small a size below catches.
  record.width = TagUint(tags.exif, "ExifImageWidth").value_or(0);
  record.height = TagUint(tags.exif, "ExifImageHeight").value_or(0);
  record.device = Device(tags);
  record.description = Description(tags);
  record.photo_meta_data = Exposure(tags.exif);
  record.gps_coords = PhotoGPSCoordinates(tags);
  // Zero for both means the item has no position. One non-zero coordinate replaces both of the
  // file's, so the two sources never mix.
  if (item.gps_latitude != 0 || item.gps_longitude != 0) {
    record.gps_coords = api::GpsCoordinates{item.gps_latitude, item.gps_longitude};
  }
  // Only the EXIF dimensions are turned here. This has to come before the decoded size is taken
  // over, which is used as it is.
  if (TurnedByAQuarter(tags.exif)) std::swap(record.width, record.height);
  if (read->width > 1 && read->height > 1) {
    record.width = read->width;
    record.height = read->height;
  }
  logger.Debug("extracted image dimensions", "item", item.name, "width", record.width, "height",
               record.height);

  const bool too_small = record.width < 2 || record.height < 2;
  const auto platform_name = platform.Name();
  // A platform that cannot tell its name counts as no desktop; that error is not passed on.
  const bool desktop = platform_name && (*platform_name == "desktop" || *platform_name == "cli");
  if (too_small || desktop) {
    if (too_small) {
      logger.Warn("could not extract image dimensions, falling back to device platform", "item",
                  item.name);
    }
    auto dims = platform.GetOriginalImageDimensions(item.local_reference);
    if (!dims) {
      logger.Error("could not get image dimensions from platform", "item", item.name, "err",
                   dims.error());
      return base::Errorf("could not get image dimensions from platform: %w", dims.error());
    }
    // An answer without two positive sides leaves the file's dimensions in place, even ones below
    // 2.
    if (dims->width > 0 && dims->height > 0) {
      record.width = dims->width;
      record.height = dims->height;
    }
    logger.Debug("extracted image dimensions from platform", "item", item.name, "width",
                 dims->width, "height", dims->height);
  }

  record.name = BaseName(item.name);
  auto size = StreamSize(in);
  if (!size) return base::Errorf("could not get file size: %w", size.error());
  // Both ways to a timestamp take the offset, so failing to get it fails the call whatever time
  // the tags hold.
  auto offset = platform.GetCurrenUTCOffsetMinutes();
  if (!offset) return base::Errorf("could not get file offset: %w", offset.error());
  record.timestamp = PhotoTimestamp(tags, *offset);
  if (record.timestamp.IsZero()) {
    record.timestamp = utils::EnforceTimestamp({}, item.date_added, item.name, *offset, clock);
  }
  // The record keeps the low 32 bits of the size.
  record.file_size = static_cast<uint32_t>(*size);
  return record;
}

}  // namespace brendolax::photo
