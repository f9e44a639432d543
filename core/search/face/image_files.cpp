#include "core/search/face/image_files.h"

#include <glib.h>

#include <memory>

#include "core/utils/vips_init.h"

namespace brendolax::face {

namespace {

base::Result<vips::VImage> Decode(const std::vector<uint8_t>& bytes, bool upright) {
  BX_TRY(utils::InitVips());
  try {
    vips::VImage image = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
    if (upright) image = image.autorot();
    return image.copy_memory();
  } catch (const vips::VError& e) {
    return utils::VipsError("failed to decode the image", e);
  }
}

}  // namespace

base::Result<vips::VImage> DecodeImage(const std::vector<uint8_t>& bytes) {
  return Decode(bytes, false);
}

base::Result<vips::VImage> DecodeImageUpright(const std::vector<uint8_t>& bytes) {
  return Decode(bytes, true);
}

base::Result<std::vector<uint8_t>> EncodeJpeg(const vips::VImage& image, int quality) {
  BX_TRY(utils::InitVips());
  try {
    void* buffer = nullptr;
    size_t size = 0;
    // JPEG has no alpha: a transparent part turns black.
    const vips::VImage opaque = image.has_alpha() ? image.flatten() : image;
    opaque.write_to_buffer(".jpg", &buffer, &size, vips::VImage::option()->set("Q", quality));
    std::unique_ptr<void, decltype(&g_free)> owned(buffer, g_free);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    return std::vector<uint8_t>(bytes, bytes + size);
  } catch (const vips::VError& e) {
    return utils::VipsError("failed to encode the JPEG", e);
  }
}

}  // namespace brendolax::face
