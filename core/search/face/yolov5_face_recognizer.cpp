/*
 * Turns a photo into raw face detections: letterbox it, run the model, decode the rows, then judge
 * them against the photo. A failure in one of the first three steps ends the call with an error
 * naming that step.
 */
#include "core/search/face/yolov5_face_recognizer.h"

#include <string_view>

#include "core/base/clock.h"
#include "core/base/format.h"
#include "core/ml/model_files.h"
#include "core/search/face/detection_rows.h"
#include "core/search/face/model_run.h"
#include "core/utils/image/model_input.h"

namespace brendolax::face {

int Yolov5FaceRecognizer::ScaledImageSize() const { return kDetectorInputSize; }

base::Result<std::vector<RawFaceDetection>> Yolov5FaceRecognizer::RecognizeFace(
    const base::Context&, const vips::VImage& image) const {
  base::SteadyTime start = base::SystemClock().SteadyNow();
  // Each call gives the time since the one before and restarts the clock, so every log line shows
  // its own step's duration, not a running total.
  const auto elapsed = [&start] {
    const base::SteadyTime now = base::SystemClock().SteadyNow();
    return now - std::exchange(start, now);
  };

  auto square = utils::ResizeForML(image, kDetectorInputSize);
  if (!square) return base::Errorf("failed to resize image: %w", square.error());
  logger_.Debug("Image prepared for ML", "duration", elapsed());

  auto rows = RunModel(platform_, ml::kYoloV5Model, *square, kDetectorInputSize);
  if (!rows) return base::Errorf("failed to start detection task via ONNX: %w", rows.error());
  logger_.Debug("Detection task finished", "duration", elapsed());

  auto decoded = DecodeRows(*rows);
  if (!decoded) return base::Errorf("failed to decode detection results: %w", decoded.error());
  // No rows is a success without faces, returned before the decoding line is logged.
  if (decoded->empty()) return std::vector<RawFaceDetection>{};
  logger_.Debug("Detection results decoded", "duration", elapsed());
  return TransformYoloV5ResultToFaceDetections(*decoded, image, debug_mode_, logger_);
}

}  // namespace brendolax::face
