// Face thumbnails: a JPEG crop around the face box, widened by a quarter of the box on
// every side, cut from a representation of the face's medium and cached under the
// face's id (whichever representation it was cut from). Boxes are measured on the
// upright image, so the representation is turned upright before it is cut; an original
// stored turned (an EXIF orientation) gives the same crop as its rendered copies.
#include "core/base/format.h"
#include "core/cache/cache.h"
#include "core/cache/key.h"
#include "core/media_cache/face_crop_jpeg.h"
#include "core/media_cache/thumbnail_provider.h"
#include "core/utils/process/media_module.h"

namespace brendolax::media_cache {

using base::Errorf;
using base::Result;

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

  const crypto::Bytes jpeg =
      BX_TRY(BX_MEDIA(media_cache::CutFaceThumbnail)(*path, **face, logger_));
  if (auto put = cache::PutByteSlice(*cache_, jpeg, key); !put) {
    return Errorf("failed to put face thumbnail in cache: %w", put.error());
  }
  return cache_->Reference(key);
}

}  // namespace brendolax::media_cache
