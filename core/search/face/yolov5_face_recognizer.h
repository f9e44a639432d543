// The face detector: the photo letterboxed to 640×640 and run through the "yolov5s"
// model by the host, each output row judged by the quality rules.
//
// It keeps no mutable state, so the face indexer's workers call it at once; the host
// serialises the model runs, while letterboxing, decoding and the rules run in parallel.
#pragma once

#include "core/base/log.h"
#include "core/platform/platform.h"
#include "core/search/face/face_recognizer.h"

namespace brendolax::face {

class Yolov5FaceRecognizer final : public FaceRecognizer {
 public:
  // `platform` is the desktop host itself, not its timing decorator; `debug_mode` is the
  // feature flag "face_debug" when the container builds the detector.
  Yolov5FaceRecognizer(platform::Platform& platform, base::Logger logger, bool debug_mode)
      : platform_(platform), logger_(std::move(logger)), debug_mode_(debug_mode) {}

  bool IsDebugModeSet() const override { return debug_mode_; }
  FaceRecognizerModelType Model() const override { return kYoloV5Model; }
  // The context is not consulted: one model run is short and not cancellable.
  base::Result<std::vector<RawFaceDetection>> RecognizeFace(
      const base::Context& ctx, const vips::VImage& image) const override;
  int ScaledImageSize() const override;

 private:
  platform::Platform& platform_;
  base::Logger logger_;
  bool debug_mode_;
};

}  // namespace brendolax::face
