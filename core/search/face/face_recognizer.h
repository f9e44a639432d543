// The face detector's interface, apart from the detection records so that code that
// only stores or shows faces does not parse the image library.
#pragma once

#include <vector>
#include <vips/vips8>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/search/face/face_detection.h"

namespace brendolax::face {

class FaceRecognizer {
 public:
  virtual ~FaceRecognizer() = default;
  virtual bool IsDebugModeSet() const = 0;
  virtual FaceRecognizerModelType Model() const = 0;
  // Every face of the photo above the confidence floor, good and low quality alike, in
  // the model's order. The photo should be held in memory: the rules cut crops from it.
  virtual base::Result<std::vector<RawFaceDetection>> RecognizeFace(
      const base::Context& ctx, const vips::VImage& image) const = 0;
  // The side of the model's square input.
  virtual int ScaledImageSize() const = 0;
};

}  // namespace brendolax::face
