// What metadata extraction needs of the device platform and of the medium the platform
// offers, and nothing more: the platform's name, an image's own dimensions and the
// device's offset from UTC; the item's reference, name, date added and position.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace brendolax::photo {

struct Dimensions {
  int64_t width = 0;
  int64_t height = 0;
};

class DevicePlatform {
 public:
  virtual ~DevicePlatform() = default;
  // "desktop", "cli" or a mobile host's name.
  virtual base::Result<std::string> Name() = 0;
  virtual base::Result<Dimensions> GetOriginalImageDimensions(std::string_view local_reference) = 0;
  // Minutes east of UTC.
  virtual base::Result<int> GetCurrenUTCOffsetMinutes() = 0;
};

// The platform's record of a local medium, as far as extraction reads it.
struct PhotoItem {
  std::string local_reference;
  std::string name;         // file name or path
  std::string date_added;   // RFC 3339, or empty
  double gps_latitude = 0;  // 0 and 0 when the item has no position
  double gps_longitude = 0;
};

}  // namespace brendolax::photo
