// The desktop platform's tasks of injected and in-process work: text recognition, model
// runs and image scaling.
#include "core/base/format.h"
#include "core/platform/desktop/desktop_platform.h"
#include "core/platform/tools/tool_task.h"

namespace brendolax::platform {

// A missing runner does not fail this call: the caller gets a task whose own result is the error.
// Success here therefore says nothing about whether text recognition can run.
base::Result<AsyncTaskPtr> DesktopPlatform::RunOcr(const std::string& path) {
  if (OcrRunner) return OcrRunner->RunOcr(path);
  logger_.Warn("RunOcr called without a ocrRunner, returning dummy error task");
  return utils::NewDefaultAsyncTask([](const base::Context&) -> base::Result<std::string> {
    return base::Error("not available");
  });
}

AsyncDataTaskPtr DesktopPlatform::RunOnnxModel(const std::string& model_name,
                                               std::vector<uint8_t> input,
                                               const IntegerList& shape) {
  std::vector<int64_t> dims;
  dims.reserve(static_cast<size_t>(shape.Size()));
  for (int64_t i = 0; i < shape.Size(); ++i) dims.push_back(shape.Get(i));
  // The task captures the runner as it is set now, so setting OnnxRunner later does not change a
  // task already made. A missing runner is likewise reported when the task runs, not here.
  return utils::NewDefaultAsyncDataTask(
      [runner = OnnxRunner, model_name, input = std::move(input),
       dims = std::move(dims)](const base::Context&) -> base::Result<std::vector<uint8_t>> {
        if (!runner)
          return base::Errorf("failed to run ONNX model %s: no ONNX runner set", model_name);
        auto rows = runner->RunOnnx(model_name, input, dims);
        if (!rows) return base::Errorf("failed to run ONNX model %s: %w", model_name, rows.error());
        // BX_TRY returns from the lambda, so a failed encoding becomes the task's error, without
        // the model name that the two errors above carry.
        const std::string encoded = BX_TRY(EncodeFloatsArray(*rows));
        return std::vector<uint8_t>(encoded.begin(), encoded.end());
      });
}

base::Result<AsyncTaskPtr> DesktopPlatform::ScaleMediaAll(const std::string& reference,
                                                          const ResizeSettingList& settings) {
  logger_.Debug("Scaling media", "uri", reference, "settings", settings.String());
  // The task keeps its own copy of the list; the resizer lives as long as the platform.
  return std::make_unique<ToolTask>([this, reference, settings](const base::Context& ctx) {
    base::Result<> done = resizer_.ResizeAll(ctx, reference, settings);
    // Braced initializers are evaluated left to right, so done is tested for the text before it is
    // moved into the outcome. Swapping the two would read a moved-from result.
    return ToolTask::Outcome{done ? "ok" : "error", std::move(done)};
  });
}

}  // namespace brendolax::platform
