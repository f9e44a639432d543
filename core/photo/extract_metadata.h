// The metadata record of a local photo, from what its file says about itself and, where
// the file says nothing useful, from the device platform and the platform's record of
// the item.
#pragma once

#include <istream>

#include "core/api/media_metadata.h"
#include "core/base/clock.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/photo/device_platform.h"

namespace brendolax::photo {

// The longest description kept, in bytes.
inline constexpr size_t kMaxDescriptionBytes = 2000;

// Name, file size, dimensions, device, description, exposure values, position and capture
// time of the photo in `in`, which is left at its end; every other field stays empty.
// Dimensions: the EXIF pixel dimensions turned by the orientation, replaced by the
// decoded size when one is known, and by the platform's when they are still below 2 or
// the platform is "desktop" or "cli". The position of the item wins over the file's. The
// time falls back to the file name, the date added or now (utils::EnforceTimestamp).
// A photo whose metadata cannot be read gets the record of one without metadata. A
// failure leaves no partial record.
base::Result<api::MediaMetaData> ExtractPhotoMetaData(const base::Context& ctx,
                                                      const PhotoItem& item,
                                                      DevicePlatform& platform, std::istream& in,
                                                      const base::Logger& logger,
                                                      base::Clock& clock = base::SystemClock());

}  // namespace brendolax::photo
