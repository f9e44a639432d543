// The position a photo's metadata gives, as signed decimal degrees.
#pragma once

#include <optional>

#include "core/api/media_metadata.h"
#include "core/photo/tags.h"

namespace brendolax::photo {

// The EXIF GPS latitude and longitude with their hemisphere references; when EXIF has
// neither, the XMP position ("52,31.5N" or "52,31,30N"). Nothing when the position
// does not read, lies beyond ±90° or ±180°, or both values are exactly 0.
std::optional<api::GpsCoordinates> PhotoGPSCoordinates(const TagMaps& tags);

}  // namespace brendolax::photo
