/*
 * Carries a square image to an ONNX model as RGB bytes and gives back the raw result, which a
 * separate call decodes into float rows.
 */
#include "core/search/face/model_run.h"

#include <string>

#include "core/utils/image/model_input.h"

namespace brendolax::face {

base::Result<std::vector<uint8_t>> RunModel(platform::Platform& platform, std::string_view model,
                                            const vips::VImage& square, int side) {
  std::vector<uint8_t> rgb = BX_TRY(utils::ImgToRGBBytes(square));
  const platform::IntegerList shape({side, side, 3});
  platform::AsyncDataTaskPtr task =
      platform.RunOnnxModel(std::string(model), std::move(rgb), shape);
  // A task that fails to start returns its error here, before the result is asked for.
  BX_TRY(task->StartTask());
  return task->Result();
}

base::Result<platform::FloatRows> DecodeRows(const std::vector<uint8_t>& bytes) {
  // The view borrows the vector's storage, so nothing is copied before decoding.
  return platform::DecodeFloatsArray(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace brendolax::face
