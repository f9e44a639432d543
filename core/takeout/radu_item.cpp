/*
 * Fills a RaduMediaItem from parsed JSON. The key lookups report failure as a base::Result, which
 * Checked turns into the exception that nlohmann's callers expect. Such a throw stops the decoding
 * midway, so fields read earlier are already set by then.
 */
#include "core/takeout/radu_item.h"

#include "core/takeout/json_keys.h"
#include "core/takeout/names.h"

namespace brendolax::takeout {

namespace {

// 302 is the id the library gives its own errors about a value's type, so callers can handle both
// kinds alike.
template <class T>
T Checked(base::Result<T> value, const nlohmann::json& json) {
  if (!value) throw nlohmann::json::type_error::create(302, value.error().Message(), &json);
  return *std::move(value);
}

void ReadString(const nlohmann::json& json, std::string_view key, std::string& target) {
  if (auto value = Checked(StringKey(json, key), json)) target = *std::move(value);
}

void ReadTimestamp(const nlohmann::json& json, std::string_view key, RaduTimestampDisplay& target) {
  if (const nlohmann::json* object = Checked(ObjectKey(json, key), json)) {
    ReadString(*object, "timestamp", target.timestamp);
    ReadString(*object, "formatted", target.formatted);
  }
}

}  // namespace

base::Time RaduTimestampDisplay::ToTime() const {
  const std::optional<int64_t> seconds = ParseDecimal(timestamp);
  // A timestamp of "0" or "-5" gives the zero time, just as unreadable text does.
  if (!seconds || *seconds <= 0) return {};
  return base::Time::FromUnix(*seconds).Local();
}

void from_json(const nlohmann::json& json, RaduMediaItem& item) {
  if (!json.is_object() && !json.is_null()) {
    throw nlohmann::json::type_error::create(302, "a Radu sidecar is an object", &json);
  }
  ReadString(json, "title", item.title);
  ReadTimestamp(json, "creationTime", item.creation_time);
  ReadTimestamp(json, "modificationTime", item.modification_time);
  if (const nlohmann::json* geo = Checked(ObjectKey(json, "geoData"), json)) {
    // Each coordinate is taken on its own: with only a latitude of 48.1, the longitude keeps its
    // earlier value, 0 in a fresh item.
    if (auto latitude = Checked(NumberKey(*geo, "latitude"), *geo))
      item.geo_data.latitude = *latitude;
    if (auto longitude = Checked(NumberKey(*geo, "longitude"), *geo)) {
      item.geo_data.longitude = *longitude;
    }
  }
  if (auto description = Checked(StringKey(json, "description"), json)) {
    item.description = *std::move(description);
  }
}

}  // namespace brendolax::takeout
