#include "core/ml/face_model_setup.h"

#include "core/base/format.h"
#include "core/ml/onnx_runtime.h"
#include "core/platform/paths.h"

namespace brendolax::ml {

OnnxPaths CurrentOnnxPaths(const ModelLocator& models) {
  // Both names are in the model table, so their lookups cannot fail.
  return {OnnxLibPath(), models.GetONNXModelPath(kFaceNetModel).value_or(""),
          models.GetONNXModelPath(kYoloV5Model).value_or("")};
}

base::Result<> CheckFaceModelsReady(const ModelLocator& models) {
  const OnnxPaths paths = CurrentOnnxPaths(models);
  for (const std::string* model : {&paths.facenet, &paths.yolov5}) {
    if (!platform::IsRegularFile(*model)) return base::Errorf("model file %s is missing", *model);
  }
  // Loading the runtime costs more than the rest of a start: not without the models.
  BX_TRY(InitOnnxRuntime());
  return base::Ok();
}

}  // namespace brendolax::ml
