// The capture time a photo's metadata gives.
#pragma once

#include <string_view>

#include "core/base/time.h"
#include "core/photo/tags.h"

namespace brendolax::photo {

// The time in `text`, in the first of these forms that reads as a time in the year 1900
// or later: RFC 3339 with a zone ("Z" or ±hh:mm), RFC 3339 without one, the EXIF form
// "2021:06:01 10:00:00" with a zone, the EXIF form without one. Fractional seconds may
// follow the seconds. A text without a zone of its own is read in the fixed zone
// `offset_seconds` east of UTC. The zero time when no form fits.
base::Time ParsePhotoTimestamp(std::string_view text, int offset_seconds);

// The capture time: the earlier of the EXIF original and modification times (each with
// its own offset tag), else the XMP original or creation time, else the IPTC date and
// time; texts without a zone are read at `offset_minutes` east of UTC. The zero time
// when the metadata has none.
base::Time PhotoTimestamp(const TagMaps& tags, int offset_minutes);

}  // namespace brendolax::photo
