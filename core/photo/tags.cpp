/*
 * Files tags by source and reads them back by type. The lookups by name go through FindTag and
 * then test which alternative the variant holds, so a missing tag and one of another type look the
 * same to the caller.
 */
#include "core/photo/tags.h"

namespace brendolax::photo {

namespace {

// The value itself, or the first element of a list; nullptr for an empty list.
template <class T>
const T* First(const TagValue& value) {
  if (const auto* list = std::get_if<TagList>(&value)) {
    // Later elements are not searched when the first has another type.
    return list->empty() ? nullptr : std::get_if<T>(&list->front());
  }
  return std::get_if<T>(&value);
}

}  // namespace

void TagMaps::Add(TagInfo tag) {
  TagMap& map = tag.source == TagSource::kExif ? exif : tag.source == TagSource::kIptc ? iptc : xmp;
  // The key is copied first because the tag itself is moved into the map by the same call.
  std::string name = tag.name;
  map.insert_or_assign(std::move(name), std::move(tag));
}

const TagValue* FindTag(const TagMap& map, std::string_view name) {
  const auto it = map.find(std::string(name));
  // Points into the map, so it is good only while that entry stays in place and unreplaced.
  return it == map.end() ? nullptr : &it->second.value;
}

const std::string* TagText(const TagMap& map, std::string_view name) {
  const TagValue* value = FindTag(map, name);
  return value ? std::get_if<std::string>(value) : nullptr;
}

std::optional<uint16_t> TagUint16(const TagMap& map, std::string_view name) {
  const TagValue* value = FindTag(map, name);
  if (const auto* v = value ? std::get_if<uint16_t>(value) : nullptr) return *v;
  return std::nullopt;
}

std::optional<uint32_t> TagUint(const TagMap& map, std::string_view name) {
  const TagValue* value = FindTag(map, name);
  if (!value) return std::nullopt;
  if (const auto* v = std::get_if<uint16_t>(value)) return *v;
  if (const auto* v = std::get_if<uint32_t>(value)) return *v;
  return std::nullopt;
}

std::optional<uint16_t> FirstUint16(const TagValue& value) {
  if (const auto* v = First<uint16_t>(value)) return *v;
  return std::nullopt;
}

std::optional<float> FirstRational(const TagValue& value) {
  const Rational* r = First<Rational>(value);
  if (!r || r->denominator == 0) return std::nullopt;
  // Divides as double and narrows once at the end.
  return static_cast<float>(static_cast<double>(r->numerator) / r->denominator);
}

}  // namespace brendolax::photo
