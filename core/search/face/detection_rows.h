// The detector model's output rows turned into faces with their quality verdicts.
//
// A row holds, in pixels of the 640 square: box centre x, centre y, width, height; the
// confidence; then x and y of the left eye, right eye, nose, left and right mouth corner.
// Rules run from cheap to costly, and outside debug mode a face stops at the first group
// that marks it: confidence, ratio and size; then the two sideways tests; then the crop
// and its sharpness. In debug mode every rule runs, so the debug image shows every
// measure.
#pragma once

#include <vector>
#include <vips/vips8>

#include "core/base/error.h"
#include "core/base/log.h"
#include "core/platform/float_rows.h"
#include "core/search/face/face_detection.h"

namespace brendolax::face {

inline constexpr int kDetectorInputSize = 640;
inline constexpr size_t kDetectionRowLength = 16;
inline constexpr float kConfidenceFloor = 0.5f;
inline constexpr float kGoodConfidence = 0.8f;
inline constexpr double kMinAspectRatio = 0.4;
inline constexpr double kMaxAspectRatio = 1.0;
inline constexpr double kMinFacePixels = 112;
inline constexpr int64_t kMinSharpness = 600;

// One detection per row above the confidence floor, in row order. A row shorter than 16
// values is logged as "Invalid detection result" and skipped. `image` is the photo the
// model saw, letterboxed.
base::Result<std::vector<RawFaceDetection>> TransformYoloV5ResultToFaceDetections(
    const platform::FloatRows& rows, const vips::VImage& image, bool debug_mode,
    const base::Logger& logger);

}  // namespace brendolax::face
