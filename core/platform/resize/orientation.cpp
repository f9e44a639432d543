#include "core/platform/resize/orientation.h"

#include "core/platform/resize/exif_orientation.h"
#include "core/platform/resize/raster.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::platform {

using vips::VImage;

VImage ApplyOrientation(const VImage& image, uint16_t orientation) {
  // libvips turns clockwise; a transpose is a quarter turn mirrored afterwards.
  switch (orientation) {
    case 2:
      return image.flip(VIPS_DIRECTION_HORIZONTAL);
    case 3:
      return image.rot(VIPS_ANGLE_D180);
    case 4:
      return image.flip(VIPS_DIRECTION_VERTICAL);
    case 5:
      return image.rot(VIPS_ANGLE_D90).flip(VIPS_DIRECTION_HORIZONTAL);
    case 6:
      return image.rot(VIPS_ANGLE_D90);
    case 7:
      return image.rot(VIPS_ANGLE_D270).flip(VIPS_DIRECTION_HORIZONTAL);
    case 8:
      return image.rot(VIPS_ANGLE_D270);
    default:
      return image;
  }
}

base::Result<VImage> FixOrientation(const VImage& image, std::span<const uint8_t> file_bytes) {
  const auto orientation = GetExifOrientation(file_bytes);
  if (!orientation) return image;  // no EXIF block: as stored
  if (*orientation < 2 || *orientation > 8) return image;
  try {
    // Upright in memory, so that every later pass reads rows in order.
    return ApplyOrientation(image, *orientation).copy_memory();
  } catch (const vips::VError& e) {
    return utils::VipsError("failed to turn the image upright", e);
  }
}

}  // namespace brendolax::platform
