// The sidecar of Radu exports: a JSON file in a folder "metadata" beside the
// medium, named as the medium's file with ".json" appended. The folder import
// reads it with utils::ParseJsonFromFile.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/base/time.h"

namespace brendolax::takeout {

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

// Decoding as nlohmann's get does it: an absent key or null leaves the field as
// it is; a value of the wrong kind throws nlohmann::json::type_error.
void from_json(const nlohmann::json& json, RaduMediaItem& item);

}  // namespace brendolax::takeout
