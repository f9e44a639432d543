// The sidecar of Radu exports: a JSON file in a folder "metadata" beside the
// medium, named as the medium's file with ".json" appended, read with
// ParseJsonFromFile.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/base/error.h"
#include "core/base/time.h"

namespace brendolax::sync {

struct RaduTimestampDisplay {
  std::string timestamp;  // decimal Unix seconds
  std::string formatted;

  // The timestamp in the local zone when it is a positive integer, else the
  // zero time.
  base::Time ToTime() const;
};

struct RaduGeoData {
  double latitude = 0;  // degrees
  double longitude = 0;
};

struct RaduMediaItem {
  std::string title;
  RaduTimestampDisplay creation_time;      // capture time
  RaduTimestampDisplay modification_time;  // last change
  RaduGeoData geo_data;
  std::optional<std::string> description;  // absent for null
};

// Decodes field by field: an absent key or null leaves its field as it is, and
// a value of the wrong kind leaves only its own field so, every other field
// still decoded. The first such value is the error.
base::Result<> DecodeRaduMediaItem(const nlohmann::json &json, RaduMediaItem &item);

// For ParseJsonFromFile: DecodeRaduMediaItem, whose error is then thrown as
// nlohmann::json::type_error, with every field that decoded in `item`.
void from_json(const nlohmann::json &json, RaduMediaItem &item);

}  // namespace brendolax::sync
