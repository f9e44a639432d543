// Face crops for the embedder: each face cut out of the photo with its eye line turned
// horizontal, a square of about five sixths of the box's longer side.
#pragma once

#include <span>
#include <vector>
#include <vips/vips8>

#include "core/base/error.h"
#include "core/search/face/face_detection.h"

namespace brendolax::face {

// One crop per detection, in order: a square of the box's diagonal about its centre is
// cut (clamped to the photo), turned counter-clockwise on screen by the eye-line angle
// onto a transparent canvas that bounds it, and the face square of half-side
// max(width, height) / 2.4 is cut about the face centre. A face wholly outside the photo
// gives a null image. "invalid image size: width %d, height %d" for an empty photo.
base::Result<std::vector<vips::VImage>> CropRotatedFacesFromImage(
    const vips::VImage& image, std::span<const RawFaceDetection> faces);

}  // namespace brendolax::face
