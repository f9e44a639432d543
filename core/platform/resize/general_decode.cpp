#include "core/platform/resize/general_decode.h"

#include <algorithm>
#include <array>

#include "core/platform/resize/orientation.h"
#include "core/platform/resize/raster.h"
#include "core/platform/resize/reader_source.h"
#include "core/utils/image/srgb8.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::platform {

namespace {

using vips::VImage;

// The loaders' type names, as libvips finds them by content.
constexpr std::array<std::string_view, 4> kLoaders = {
    "VipsForeignLoadJpegSource", "VipsForeignLoadPngSource", "VipsForeignLoadNsgifSource",
    "VipsForeignLoadTiffSource"};

// Opens the image in `source` with the loader its content asks for, when that loader is
// one of the general decoder's.
base::Result<VImage> Open(const ReaderSource& source) {
  BX_TRY(utils::InitVips());
  const base::Error unknown("image: unknown format");
  const char* loader = vips_foreign_find_load_source(source.source().get_source());
  if (!loader) {
    vips_error_clear();
    return source.Failure(unknown);
  }
  if (std::ranges::find(kLoaders, loader) == kLoaders.end()) return unknown;
  try {
    VImage image;
    // Sequential: rows are decoded straight into their final place, in one pass.
    VImage::call(loader, VImage::option()
                             ->set("source", source.source())
                             ->set("access", VIPS_ACCESS_SEQUENTIAL)
                             ->set("fail_on", VIPS_FAIL_ON_TRUNCATED)
                             ->set("out", &image));
    return image;
  } catch (const vips::VError& e) {
    return source.Failure(utils::VipsError("failed to read the image header", e));
  }
}

}  // namespace

base::Result<VImage> DecodeGeneral(base::Reader& stream) {
  const ReaderSource source(stream);
  const VImage loaded = BX_TRY(Open(source));
  try {
    VImage image = utils::ToSRGB8(loaded).copy_memory();
    const int orientation = vips_image_get_orientation(image.get_image());
    if (orientation < 2) return image;
    return ApplyOrientation(image, static_cast<uint16_t>(orientation)).copy_memory();
  } catch (const vips::VError& e) {
    return source.Failure(utils::VipsError("failed to decode the image", e));
  }
}

base::Result<utils::ImageSize> GeneralImageSize(base::Reader& stream) {
  const ReaderSource source(stream);
  const VImage loaded = BX_TRY(Open(source));
  return utils::ImageSize{loaded.width(), loaded.height()};
}

}  // namespace brendolax::platform
