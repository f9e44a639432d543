// What the face detector finds in one photo (the detector itself: face_recognizer.h).
//
// Boxes and landmarks are relative coordinates: fractions of the photo's longer side S,
// from its top-left corner, x to the right and y downwards; (x, y) is the pixel (x·S,
// y·S) whichever side is longer. Nothing clamps them: a box may reach beyond the photo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/image/relative_rect.h"

namespace brendolax::face {

using utils::RelativePoint;
using utils::RelativeRectangle;

// Identifies the detector model a stored face came from; a low-quality face is stored
// with the negated number.
using FaceRecognizerModelType = int64_t;
inline constexpr FaceRecognizerModelType kYoloV5Model = 1;

// The number of values of a face vector.
inline constexpr size_t kEmbeddingLength = 128;

// The rule that marked a face low quality.
namespace rejection {
inline constexpr const char* kConfidence = "conf";
inline constexpr const char* kAspectRatio = "asp_ratio";
inline constexpr const char* kAbsoluteSize = "abs_size";
inline constexpr const char* kSideways = "sideways";
inline constexpr const char* kBlur = "blur";
}  // namespace rejection

struct FacialLandmarks {
  RelativePoint eye_left;
  RelativePoint eye_right;
  RelativePoint nose;
  RelativePoint mouth_left;
  RelativePoint mouth_right;
};

struct RawFaceDetection {
  RelativeRectangle rectangle;  // min top-left, max bottom-right
  float confidence = 0;
  FacialLandmarks landmarks;
  bool low_quality = false;  // set by any failing rule, never cleared
  // Only in debug mode: the last failing rule, empty when none failed.
  std::optional<std::string> rejection_reason;
  int64_t laplacian_var = 0;  // the sharpness measure; 0 when not measured
  double count_bright = 0;    // fraction of bright pixels of the crop; 0 when not measured
  double count_dark = 0;      // fraction of dark pixels of the crop; 0 when not measured
};

}  // namespace brendolax::face
