/*
 * Decodes an image file and converts it to one grey byte per pixel, in memory that the returned
 * image owns. Opening and decoding report failures as Results, while the vips calls after them
 * throw, so the conversion turns their exceptions into errors.
 */
#include "core/ml/ocr/page_image.h"

#include <algorithm>
#include <filesystem>

#include "core/base/io.h"
#include "core/platform/resize/decode.h"
#include "core/platform/resize/raster.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::ml {

namespace {

// The lower-cased extension without its point: the decoders' name hint.
std::string FileType(const std::string& path) {
  std::string type = std::filesystem::path(path).extension().string();
  // "scan.JPG" gives "JPG" here and "jpg" below; a name without an extension stays "".
  if (!type.empty()) type.erase(0, 1);
  std::ranges::transform(type, type.begin(), [](unsigned char c) { return std::tolower(c); });
  return type;
}

}  // namespace

// vips allocates the pixels with GLib, so delete must not release them.
void GreyImage::Free::operator()(uint8_t* pixels) const { g_free(pixels); }

base::Result<GreyImage> ReadGreyImage(const std::string& path, const base::Logger& logger) {
  base::FileReader file = BX_TRY(base::FileReader::Open(path));
  const vips::VImage decoded = BX_TRY(platform::ReadAndDecode(file, FileType(path), logger));
  try {
    vips::VImage grey = decoded;
    // Left in, alpha would stay as a second band and break the one byte per pixel.
    if (grey.has_alpha()) grey = grey.flatten(vips::VImage::option()->set("background", 255.0));
    grey = grey.colourspace(VIPS_INTERPRETATION_B_W).cast(VIPS_FORMAT_UCHAR);
    size_t size = 0;
    GreyImage out{.pixels = std::unique_ptr<uint8_t, GreyImage::Free>(
                      static_cast<uint8_t*>(grey.write_to_memory(&size))),
                  .width = grey.width(),
                  .height = grey.height()};
    return out;
  } catch (const vips::VError& e) {
    return utils::VipsError("failed to convert the image to grey", e);
  }
}

}  // namespace brendolax::ml
