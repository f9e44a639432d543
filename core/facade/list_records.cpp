#include "core/facade/list_records.h"

#include "core/base/format.h"
#include "core/utils/coordinates.h"

namespace brendolax::facade {

std::string KeyValueList::GetKey(int64_t index) const {
  if (index < 0 || index >= Size()) return "";
  return items_[static_cast<size_t>(index)].key;
}

std::string KeyValueList::GetValue(int64_t index) const {
  if (index < 0 || index >= Size()) return "";
  return items_[static_cast<size_t>(index)].value;
}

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
