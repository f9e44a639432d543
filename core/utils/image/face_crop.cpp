/*
 * Scales face boxes to pixels and cuts each out of the source with libvips. A null source or an
 * empty box still yields a null entry, so crop i belongs to box i. A libvips failure discards the
 * crops made so far and returns an error.
 */
#include "core/utils/image/face_crop.h"

#include <algorithm>

#include "core/utils/image/truncate.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::utils {

base::Result<std::vector<vips::VImage>> CropFacesFromImage(
    const vips::VImage& image, std::span<const RelativeRectangle> boxes) {
  std::vector<vips::VImage> crops;
  crops.reserve(boxes.size());
  if (image.is_null()) {
    crops.resize(boxes.size());
    return crops;
  }
  BX_TRY(InitVips());
  const int w = image.width(), h = image.height();
  // Both factors are the longer side.
  const double r = static_cast<double>(w) / h;
  // For 3000x4000, r is 0.75, so sx = 3000 / 0.75 = 4000 and sy = 4000.
  const double sx = r > 1 ? w : w / r;
  const double sy = r > 1 ? h * r : h;
  try {
    for (const RelativeRectangle& box : boxes) {
      int left = std::max(TruncateToInt(box.min.x * sx), 0);
      int top = std::max(TruncateToInt(box.min.y * sy), 0);
      int right = std::min(TruncateToInt(box.max.x * sx), w);
      int bottom = std::min(TruncateToInt(box.max.y * sy), h);
      // A box wholly right of a 4000-pixel image, 4800 to 5200, becomes 4800 to 4000 above and is
      // swapped; the clamp below then makes it empty.
      if (left > right) std::swap(left, right);
      if (top > bottom) std::swap(top, bottom);
      // What of the box lies inside the image.
      left = std::clamp(left, 0, w), right = std::clamp(right, 0, w);
      top = std::clamp(top, 0, h), bottom = std::clamp(bottom, 0, h);
      if (left == right || top == bottom) {
        crops.emplace_back();
        continue;
      }
      crops.push_back(image.extract_area(left, top, right - left, bottom - top)
                          .copy(vips::VImage::option()->set("xoffset", left)->set("yoffset", top)));
    }
  } catch (const vips::VError& e) {
    return VipsError("failed to crop the faces", e);
  }
  return crops;
}

}  // namespace brendolax::utils
