// The debug image of one photo: every detection drawn over the photo's representation
// with its measures, for a person to inspect. Written only with the feature flag
// "face_debug" on, and never read back by the system.
#pragma once

#include <span>
#include <string>

#include "core/base/error.h"
#include "core/search/face/face_detection.h"
#include "core/search/face/rgba_image.h"

namespace brendolax::face {

inline constexpr float kDetectionImageQuality = 90;

// The measures drawn below a box of w × h pixels; its line break is drawn as the
// replacement glyph, as the font lacks it.
std::string MeasuresText(const RawFaceDetection& face, int w, int h);

// Draws the detections (boxes green or red by quality, dots at the landmarks, the
// measures in white) onto the image.
void DrawDetections(RgbaImage& img, std::span<const RawFaceDetection> faces);

// Decodes the image at `image_path`, draws the detections and writes it as lossy WebP
// (quality 90) under the path's base name into `output_folder`; folder and file private.
base::Result<> DrawFaceDetections(std::span<const RawFaceDetection> faces,
                                  const std::string& image_path, const std::string& output_folder);

}  // namespace brendolax::face
