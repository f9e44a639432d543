/*
 * Passes image dimension queries to the host platform and repacks the width and height it returns
 * as photo::Dimensions.
 */
#include "core/upload/platform_device.h"

namespace brendolax::upload {

base::Result<photo::Dimensions> PlatformDevice::GetOriginalImageDimensions(
    std::string_view local_reference) {
  const platform::Dimensions d =
      BX_TRY(platform_.GetOriginalImageDimensions(std::string(local_reference)));
  return photo::Dimensions{d.Width, d.Height};
}

}  // namespace brendolax::upload
