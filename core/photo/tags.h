// The metadata tags of an image as the reader reports them: each with its source (EXIF,
// IPTC or XMP), its name, its namespace and a typed value, filed into one map per
// source. Names are the reader's ("ExifImageWidth", "DateTimeOriginal", "Keywords").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace brendolax::photo {

enum class TagSource { kExif, kIptc, kXmp };

struct Rational {
  int64_t numerator = 0;
  int64_t denominator = 1;

  friend bool operator==(const Rational&, const Rational&) = default;
};

// One element of a tag's value. Signed and unsigned rationals share one type: no rule
// tells them apart.
using TagScalar = std::variant<std::string, uint16_t, uint32_t, Rational>;
using TagList = std::vector<TagScalar>;
using TagValue = std::variant<std::string, uint16_t, uint32_t, Rational, TagList>;

struct TagInfo {
  TagSource source = TagSource::kExif;
  std::string name;
  std::string ns;  // the reader's group or XMP namespace ("Exif.Photo", "dc")
  TagValue value;
};

using TagMap = std::unordered_map<std::string, TagInfo>;

struct TagMaps {
  TagMap exif;
  TagMap iptc;
  TagMap xmp;

  // Files the tag into the map of its source; a later tag of the same name replaces
  // the earlier one.
  void Add(TagInfo tag);
};

// The value of `name` in `map`, or nullptr.
const TagValue* FindTag(const TagMap& map, std::string_view name);

// The typed readings of a value; another type than the one asked for counts as absent.
const std::string* TagText(const TagMap& map, std::string_view name);
std::optional<uint16_t> TagUint16(const TagMap& map, std::string_view name);
// An unsigned 16- or 32-bit integer.
std::optional<uint32_t> TagUint(const TagMap& map, std::string_view name);
// The value itself or, for a list, its first element, when that is an unsigned 16-bit
// integer.
std::optional<uint16_t> FirstUint16(const TagValue& value);
// The same for rationals, as a 32-bit float; a zero denominator counts as absent.
std::optional<float> FirstRational(const TagValue& value);

}  // namespace brendolax::photo
