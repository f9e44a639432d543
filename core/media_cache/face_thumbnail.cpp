// Face thumbnails: a JPEG crop around the face box, widened by a quarter of the box on
// every side, cut from a representation of the face's medium and cached under the
// face's id (whichever representation it was cut from). Boxes are measured on the
// upright image, so the representation is turned upright before it is cut; an original
// stored turned (an EXIF orientation) gives the same crop as its rendered copies.
#include <glib.h>

#include "core/base/format.h"
#include "core/base/io.h"
#include "core/cache/cache.h"
#include "core/cache/key.h"
#include "core/media_cache/thumbnail_provider.h"
#include "core/platform/resize/decode.h"
#include "core/utils/face_crop.h"
#include "core/utils/vips_init.h"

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
  const utils::RelativeRectangle box = utils::Rect(
      face.min_x - kFaceMargin * face.width, face.min_y - kFaceMargin * face.height,
      face.min_x + (1 + kFaceMargin) * face.width, face.min_y + (1 + kFaceMargin) * face.height);
  const std::vector<vips::VImage> crops =
      BX_TRY(utils::CropFacesFromImage(image, std::span(&box, 1)));
  if (crops.empty() || crops[0].is_null())
    return base::Error("failed to crop face: the box lies outside the image");
  try {
    vips::VImage crop = crops[0];
    if (crop.has_alpha()) crop = crop.flatten();
    void* buffer = nullptr;
    size_t size = 0;
    crop.write_to_buffer(".jpg", &buffer, &size,
                         vips::VImage::option()->set("Q", kFaceJpegQuality));
    crypto::Bytes jpeg(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
    g_free(buffer);
    return jpeg;
  } catch (const vips::VError& e) {
    return utils::VipsError("encode face thumbnail", e);
  }
}

}  // namespace

Result<std::optional<std::string>> ThumbnailCacheProvider::GetFaceThumbnailPath(
    const base::Context& ctx, int64_t face_id, std::string_view rep) {
  auto face = repo_->GetFaceEmbeddingById(ctx, face_id);
  if (!face) return Errorf("failed to get face embedding by id %d: %w", face_id, face.error());
  if (!*face) return Errorf("face with id %d not found", face_id);
  const cache::Key key = cache::NewFaceKey(face_id);
  if (cache_->Has(key)) return cache_->Reference(key);

  const int64_t media_id = (*face)->media_id;
  if (!repo_->FindMediaById(ctx, media_id)) return Errorf("cannot find media with id %d", media_id);
  const std::optional<std::string> path = GetThumbnailPath(ctx, media_id, rep);
  if (!path) return Errorf("cannot find thumbnail for media %d", media_id);

  const vips::VImage image = BX_TRY(DecodeUpright(*path, logger_));
  const crypto::Bytes jpeg = BX_TRY(CropFace(image, **face));
  if (auto put = cache::PutByteSlice(*cache_, jpeg, key); !put) {
    return Errorf("failed to put face thumbnail in cache: %w", put.error());
  }
  return cache_->Reference(key);
}

}  // namespace brendolax::media_cache
