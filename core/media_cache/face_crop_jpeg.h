// The JPEG of a face thumbnail, cut from a representation of the face's medium (the media
// module's part of the face thumbnails).
#pragma once

#include <string>

#include "core/base/error.h"
#include "core/base/log.h"
#include "core/crypto/bytes.h"
#include "core/db/queries/records.h"

namespace brendolax::media_cache {

// The crop around the face box, widened by a quarter of the box on every side, of the image at
// `path` turned upright, encoded as JPEG.
base::Result<crypto::Bytes> CutFaceThumbnail(const std::string& path, const db::FaceEmbedding& face,
                                             const base::Logger& logger);

}  // namespace brendolax::media_cache
