/*
 * Turns the GPS tags of a photo into signed decimal degrees. ExifDegrees reads rationals and
 * XmpDegrees reads text, both summing up to three parts in steps of 1/60; Signed then applies the
 * range and the hemisphere for either source. A failure at any step travels up as nullopt, and a
 * position is given only when latitude and longitude both succeed.
 */
#include "core/photo/photo_gps.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace brendolax::photo {

namespace {

// Degrees, minutes and seconds: the most a position has.
constexpr size_t kMaxParts = 3;

// The degrees, negated for the southern and western references, when they lie within
// `limit`.
std::optional<double> Signed(std::optional<double> degrees, std::string_view ref,
                             std::string_view negative, double limit) {
  // Written as a negated "within" test so that NaN, which Number can parse, is refused as well.
  if (!degrees || !(std::abs(*degrees) <= limit)) return std::nullopt;
  // An absent EXIF reference arrives as an empty text and leaves the degrees positive.
  return ref.starts_with(negative) ? -*degrees : *degrees;
}

// degrees + minutes / 60 + seconds / 3600 from up to three rationals.
std::optional<double> ExifDegrees(const TagValue& value) {
  std::vector<Rational> parts;
  // A single rational stands for degrees alone; a list gives degrees, then minutes, then seconds.
  // Text and integer values leave `parts` empty and are refused below.
  if (const auto* one = std::get_if<Rational>(&value)) parts.push_back(*one);
  if (const auto* list = std::get_if<TagList>(&value)) {
    for (const TagScalar& s : *list) {
      const auto* r = std::get_if<Rational>(&s);
      if (!r) return std::nullopt;
      parts.push_back(*r);
    }
  }
  if (parts.empty() || parts.size() > kMaxParts) return std::nullopt;
  double degrees = 0, unit = 1;
  for (const Rational& r : parts) {
    if (r.denominator == 0) return std::nullopt;
    // 52/1, 31/1, 30/1 adds 52, 31/60 and 30/3600, which makes 52.525.
    degrees += static_cast<double>(r.numerator) / r.denominator / unit;
    unit *= 60;
  }
  return degrees;
}

// The number must fill the whole text, so trailing characters are refused, as is an empty part
// such as the one after the comma in "52,N".
std::optional<double> Number(std::string_view text) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// "DDD,MM.mmk" or "DDD,MM,SSk", k one of N, S, E, W, which goes to `ref`.
std::optional<double> XmpDegrees(std::string_view text, std::string_view& ref) {
  if (text.size() < 2) return std::nullopt;
  // A view into the caller's text, set before the numbers are checked, so it may be filled even
  // when the result is nullopt.
  ref = text.substr(text.size() - 1);
  text.remove_suffix(1);
  double degrees = 0, unit = 1;
  // "52,31.5" reads 52, then 31.5 / 60, and returns 52.525 when no comma is left. A comma after
  // the third part ends the loop without a result.
  for (size_t parts = 1; parts <= kMaxParts; ++parts) {
    const size_t comma = text.find(',');
    const auto part = Number(text.substr(0, comma));
    if (!part) return std::nullopt;
    degrees += *part / unit;
    unit *= 60;
    if (comma == std::string_view::npos) return degrees;
    text.remove_prefix(comma + 1);
  }
  return std::nullopt;
}

std::optional<api::GpsCoordinates> FromExif(const TagMap& exif) {
  const TagValue* lat = FindTag(exif, "GPSLatitude");
  const TagValue* lon = FindTag(exif, "GPSLongitude");
  if (!lat || !lon) return std::nullopt;
  const std::string* lat_ref = TagText(exif, "GPSLatitudeRef");
  const std::string* lon_ref = TagText(exif, "GPSLongitudeRef");
  // The reference may be a temporary string; it lives until Signed returns, and Signed gives back
  // a number, not a view.
  const auto latitude = Signed(ExifDegrees(*lat), lat_ref ? *lat_ref : "", "S", 90);
  const auto longitude = Signed(ExifDegrees(*lon), lon_ref ? *lon_ref : "", "W", 180);
  if (!latitude || !longitude) return std::nullopt;
  return api::GpsCoordinates{*latitude, *longitude};
}

std::optional<api::GpsCoordinates> FromXmp(const TagMap& xmp) {
  const std::string* lat = TagText(xmp, "GPSLatitude");
  const std::string* lon = TagText(xmp, "GPSLongitude");
  if (!lat || !lon) return std::nullopt;
  std::string_view lat_ref, lon_ref;
  const auto lat_degrees = XmpDegrees(*lat, lat_ref);
  const auto lon_degrees = XmpDegrees(*lon, lon_ref);
  // Unlike in EXIF, the reference is required here and must suit its axis: a latitude ending in
  // "E" is refused, and so is a text too short to have set one.
  if ((lat_ref != "N" && lat_ref != "S") || (lon_ref != "E" && lon_ref != "W")) {
    return std::nullopt;
  }
  const auto latitude = Signed(lat_degrees, lat_ref, "S", 90);
  const auto longitude = Signed(lon_degrees, lon_ref, "W", 180);
  if (!latitude || !longitude) return std::nullopt;
  return api::GpsCoordinates{*latitude, *longitude};
}

}  // namespace

std::optional<api::GpsCoordinates> PhotoGPSCoordinates(const TagMaps& tags) {
  // One EXIF coordinate is enough to rule out XMP: a half or unreadable EXIF position gives
  // nothing instead of falling back.
  const bool exif_has_position =
      FindTag(tags.exif, "GPSLatitude") || FindTag(tags.exif, "GPSLongitude");
  const auto position = exif_has_position ? FromExif(tags.exif) : FromXmp(tags.xmp);
  if (!position || (position->latitude == 0 && position->longitude == 0)) return std::nullopt;
  return position;
}

}  // namespace brendolax::photo
