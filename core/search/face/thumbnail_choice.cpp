#include "core/search/face/thumbnail_choice.h"

namespace brendolax::face {

namespace {

// How close to an edge a corner may come before the face counts as cut off.
constexpr double kNearEdge = 0.05;
constexpr double kFarEdge = 0.95;

bool TouchesBorder(const RelativeRectangle& r) {
  return r.min.x <= kNearEdge || r.min.y <= kNearEdge || r.max.x >= kFarEdge || r.max.y >= kFarEdge;
}

}  // namespace

int64_t ChooseThumbnailFace(std::span<const FaceDetection> faces, int64_t leave_out_media) {
  const FaceDetection* best = nullptr;
  double best_width = 0;
  for (const FaceDetection& face : faces) {
    if (face.media_id == leave_out_media || face.model < 0) continue;
    const double width = face.rectangle.max.x - face.rectangle.min.x;
    if (!best || (width > best_width && !TouchesBorder(face.rectangle))) {
      best = &face;
      best_width = width;
    }
  }
  return best ? best->id : 0;
}

}  // namespace brendolax::face
