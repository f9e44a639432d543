/*
 * Gives the records their text and JSON forms and the key/value list its guarded reads. No
 * function here keeps state: the result depends on the record alone.
 */
#include "core/facade/list_records.h"

#include <nlohmann/json.hpp>

#include "core/base/format.h"
#include "core/utils/number/coordinates.h"

namespace brendolax::facade {

void to_json(nlohmann::json& json, const KeyValue& kv) {
  json = {{"key", kv.key}, {"value", kv.value}};
}

void from_json(const nlohmann::json& json, KeyValue& kv) {
  json.at("key").get_to(kv.key);
  json.at("value").get_to(kv.value);
}

// The sign is tested before the cast, because -1 as a size_t would be a huge index. A stored empty
// key looks the same as an index outside the range.
std::string KeyValueList::GetKey(int64_t index) const {
  if (index < 0 || index >= Size()) return "";
  return items_[static_cast<size_t>(index)].key;
}

std::string KeyValueList::GetValue(int64_t index) const {
  if (index < 0 || index >= Size()) return "";
  return items_[static_cast<size_t>(index)].value;
}

// The arguments follow the format text, not the order of the fields, where commit comes first.
std::string VersionInfo::String() const {
  return base::Sprintf("Version: %s, Commit: %s, BuildTime: %s, GccVersion: %s", version, commit,
                       build_time, toolchain_version);
}

std::string MediaInfo::String() const {
  return base::Sprintf("Photos: %d, Videos: %d, Live: %d, NotUploaded: %d", photos, videos,
                       live_photos, not_uploaded);
}

std::string GPSCoordinates::FormattedString() const { return utils::FormatLatLong(lat, lon); }

}  // namespace brendolax::facade
