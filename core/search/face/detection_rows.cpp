/*
 * Turns raw model rows into faces and decides which are good enough to use. A row that is long and
 * confident enough is converted by ToDetection to fractions of the longer side, then JudgeQuality
 * marks it in place; a face marked low quality is still returned. The verdict needs the row as
 * well as the detection, because sizes are judged in photo pixels. An error while cropping or
 * measuring ends the whole call, not just that face.
 */
#include "core/search/face/detection_rows.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "core/search/face/laplace_variance.h"
#include "core/utils/image/face_crop.h"

namespace brendolax::face {

namespace {

std::string RowText(std::span<const float> row) {
  std::string text = "[";
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) text += ' ';
    text += fmt::format("{}", row[i]);
  }
  return text + "]";
}

// The x-coordinate of `p` after turning it about `m` by -theta, which makes the eye line
// horizontal.
double TurnedX(const RelativePoint& p, const RelativePoint& m, double theta) {
  return (p.x - m.x) * std::cos(-theta) - (p.y - m.y) * std::sin(-theta) + m.x;
}

// Eyes closer than an eighth of the box width, or the nose outside the span of the eyes.
bool LooksSideways(const FacialLandmarks& l, double half_width) {
  const double ex = l.eye_right.x - l.eye_left.x, ey = l.eye_right.y - l.eye_left.y;
  // `half_width` is half the box width, so a quarter of it is an eighth of the box. For a box 80
  // model pixels wide the limit is 10 of them; eyes and box are both divided by 640, so the
  // fractions compare directly.
  if (std::sqrt(ex * ex + ey * ey) < 0.25 * half_width) return true;
  const double theta = std::atan2(ey, ex);
  const RelativePoint mid{(l.eye_left.x + l.eye_right.x) / 2, (l.eye_left.y + l.eye_right.y) / 2};
  const double nose = TurnedX(l.nose, mid, theta);
  // After the turn the left eye has the smaller x at any tilt, as theta is the angle of the line
  // from left to right eye, so two comparisons are enough.
  return nose < TurnedX(l.eye_left, mid, theta) || TurnedX(l.eye_right, mid, theta) < nose;
}

RawFaceDetection ToDetection(std::span<const float> v) {
  constexpr double side = kDetectorInputSize;
  RawFaceDetection d;
  d.confidence = v[4];
  RelativePoint* points[] = {&d.landmarks.eye_left, &d.landmarks.eye_right, &d.landmarks.nose,
                             &d.landmarks.mouth_left, &d.landmarks.mouth_right};
  // The pairs start at v[5]; the last one, k = 4, reads v[13] and v[14].
  for (std::size_t k = 0; k < 5; ++k) *points[k] = {v[5 + 2 * k] / side, v[6 + 2 * k] / side};
  const double cx = v[0] / side, cy = v[1] / side;
  const double hw = v[2] / (2 * side), hh = v[3] / (2 * side);
  d.rectangle = utils::Rect(cx - hw, cy - hh, cx + hw, cy + hh);
  return d;
}

// Applies the rules to `d`, in order; a later failing rule replaces the reason of an
// earlier one.
base::Result<> JudgeQuality(RawFaceDetection& d, std::span<const float> v, double scale,
                            const vips::VImage& image, bool debug_mode) {
  std::string reason;
  const auto fail = [&](const char* code) {
    d.low_quality = true;
    reason = code;
  };
  if (d.confidence < kGoodConfidence) fail(rejection::kConfidence);
  const double width = v[2] * scale, height = v[3] * scale;
  // A box of zero width and height gives NaN, which passes both ratio comparisons; the size rule
  // still marks it.
  const double ratio = width / height;
  if (ratio < kMinAspectRatio || ratio > kMaxAspectRatio) fail(rejection::kAspectRatio);
  if (width < kMinFacePixels || height < kMinFacePixels) fail(rejection::kAbsoluteSize);
  if (!debug_mode && d.low_quality) return base::Ok();

  if (LooksSideways(d.landmarks, v[2] / (2.0 * kDetectorInputSize))) fail(rejection::kSideways);
  if (!debug_mode && d.low_quality) return base::Ok();

  const std::vector<vips::VImage> crop =
      BX_TRY(utils::CropFacesFromImage(image, std::span(&d.rectangle, 1)));
  const Sharpness s = BX_TRY(LaplaceVariance(crop.front()));
  d.laplacian_var = s.laplacian_var;
  d.count_dark = s.dark;
  d.count_bright = s.bright;
  if (d.laplacian_var < kMinSharpness) fail(rejection::kBlur);
  // An empty reason means that the rules ran and none failed, while outside debug mode it stays
  // unset.
  if (debug_mode) d.rejection_reason = reason;
  return base::Ok();
}

}  // namespace

base::Result<std::vector<RawFaceDetection>> TransformYoloV5ResultToFaceDetections(
    const platform::FloatRows& rows, const vips::VImage& image, bool debug_mode,
    const base::Logger& logger) {
  const double longer = std::max(image.width(), image.height());
  const double scale = longer / kDetectorInputSize;
  std::vector<RawFaceDetection> faces;
  for (const std::vector<float>& row : rows) {
    // The length is checked before row[4] is read, as a short row may not reach that far.
    if (row.size() < kDetectionRowLength) {
      logger.Warn("Invalid detection result", "result", RowText(row));
      continue;
    }
    if (row[4] < kConfidenceFloor) continue;
    RawFaceDetection d = ToDetection(row);
    BX_TRY(JudgeQuality(d, row, scale, image, debug_mode));
    faces.push_back(std::move(d));
  }
  return faces;
}

}  // namespace brendolax::face
