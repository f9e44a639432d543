// Which face of a cluster shows the person: the widest face clear of the image's border,
// else the first eligible face.
#pragma once

#include <cstdint>
#include <span>

#include "core/search/face/clustering_types.h"

namespace brendolax::face {

// The id of the chosen face, or 0 when none is eligible. Faces on `leave_out_media` and
// faces stored as low quality (negative model) are not eligible. The first eligible face
// is the fallback even at the border; a later one replaces the choice only by being
// strictly wider and clear of the border (no corner within 0.05 of an edge).
int64_t ChooseThumbnailFace(std::span<const FaceDetection> faces, int64_t leave_out_media);

}  // namespace brendolax::face
