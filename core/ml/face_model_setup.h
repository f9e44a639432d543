// Whether this machine can run the face models, for the registration of the face indexer
// and the status report.
#pragma once

#include <string>

#include "core/base/error.h"
#include "core/ml/model_files.h"

namespace brendolax::ml {

// The three paths the status report prints.
struct OnnxPaths {
  std::string runtime;  // "ONNX-Runtime: "
  std::string facenet;  // "MobileFaceNet: "
  std::string yolov5;   // "YoloV5: "
};

OnnxPaths CurrentOnnxPaths(const ModelLocator& models);

// Success when both model files are regular files and the runtime loads (looked at in
// that order); otherwise an error naming the first thing missing. The face indexer is
// registered only on success.
base::Result<> CheckFaceModelsReady(const ModelLocator& models);

}  // namespace brendolax::ml
