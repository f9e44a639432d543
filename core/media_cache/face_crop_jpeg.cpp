/*
 * Cuts one face out of an image file and hands it back as JPEG bytes in memory. CutFaceThumbnail
 * decodes the file into an upright image and passes it to CropFace, which widens the box, crops
 * and encodes. The turn has to come before the cut, because the box is measured on the upright
 * image. Each step reports failure through Result, and an exception that libvips throws while
 * encoding is turned into one too.
 */
#include "core/media_cache/face_crop_jpeg.h"

#include <glib.h>

#include "core/base/format.h"
#include "core/base/io.h"
#include "core/platform/resize/decode.h"
#include "core/utils/image/face_crop.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::media_cache {

using base::Errorf;
using base::Result;

namespace {

constexpr int kFaceJpegQuality = 75;
constexpr double kFaceMargin = 0.25;

// The representation at `path`, upright, through the resizer's decoder: only JPEG, PNG,
// GIF, TIFF (told by their content), WebP and HEIF, never another of libvips's loaders.
Result<vips::VImage> DecodeUpright(const std::string& path, const base::Logger& logger) {
  auto file = base::FileReader::Open(path);
  if (!file) return Errorf("failed to open image file for face thumbnail: %w", file.error());
  auto image = platform::ReadAndDecode(*file, "", logger);
  if (!image) return Errorf("failed to decode image for face thumbnail: %w", image.error());
  return image;
}

Result<crypto::Bytes> CropFace(const vips::VImage& image, const db::FaceEmbedding& face) {
  BX_TRY(utils::InitVips());
  // The four values are the left, top, right and bottom edges in relative units. With min_x 0.4
  // and width 0.2 the box runs from 0.35 to 0.65, one and a half times as wide. Near a border an
  // edge may fall below 0 or above 1.
  const utils::RelativeRectangle box = utils::Rect(
      face.min_x - kFaceMargin * face.width, face.min_y - kFaceMargin * face.height,
      face.min_x + (1 + kFaceMargin) * face.width, face.min_y + (1 + kFaceMargin) * face.height);
  const std::vector<vips::VImage> crops =
      BX_TRY(utils::CropFacesFromImage(image, std::span(&box, 1)));
  if (crops.empty() || crops[0].is_null())
    return base::Error("failed to crop face: the box lies outside the image");
  try {
    vips::VImage crop = crops[0];
    // JPEG has no alpha channel, so transparency is blended into a background before encoding.
    if (crop.has_alpha()) crop = crop.flatten();
    void* buffer = nullptr;
    size_t size = 0;
    crop.write_to_buffer(".jpg", &buffer, &size,
                         vips::VImage::option()->set("Q", kFaceJpegQuality));
    // The bytes are copied because libvips allocated the buffer with GLib, and it has to be
    // released with g_free.
    crypto::Bytes jpeg(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
    g_free(buffer);
    return jpeg;
  } catch (const vips::VError& e) {
    return utils::VipsError("encode face thumbnail", e);
  }
}

}  // namespace

Result<crypto::Bytes> CutFaceThumbnail(const std::string& path, const db::FaceEmbedding& face,
                                       const base::Logger& logger) {
  const vips::VImage image = BX_TRY(DecodeUpright(path, logger));
  return CropFace(image, face);
}

}  // namespace brendolax::media_cache
