/*
 * Wraps the resizer's decoder and libvips's JPEG writer so that callers get a result value in both
 * directions: a decoder error is passed on with context, and an exception thrown while encoding is
 * caught and turned into an error.
 */
#include "core/search/face/image_files.h"

#include <glib.h>

#include <memory>

#include "core/base/format.h"
#include "core/base/io.h"
#include "core/platform/resize/decode.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::face {

base::Result<vips::VImage> DecodeImage(std::span<const uint8_t> bytes) {
  base::BytesReader reader(bytes);
  auto image = platform::ReadAndDecode(reader, "", base::DefaultLogger());
  if (!image) return base::Errorf("failed to decode the image: %w", image.error());
  return image;
}

base::Result<std::vector<uint8_t>> EncodeJpeg(const vips::VImage& image, int quality) {
  BX_TRY(utils::InitVips());
  try {
    void* buffer = nullptr;
    size_t size = 0;
    // JPEG has no alpha: a transparent part turns black.
    const vips::VImage opaque = image.has_alpha() ? image.flatten() : image;
    opaque.write_to_buffer(".jpg", &buffer, &size, vips::VImage::option()->set("Q", quality));
    // The buffer comes from GLib's allocator, so it must go back through g_free. The owner
    // releases it once the bytes are copied out, and also if that copy throws.
    std::unique_ptr<void, decltype(&g_free)> owned(buffer, g_free);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    return std::vector<uint8_t>(bytes, bytes + size);
  } catch (const vips::VError& e) {
    return utils::VipsError("failed to encode the JPEG", e);
  }
}

}  // namespace brendolax::face
