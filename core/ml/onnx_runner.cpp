/*
 * Runs a model by name: finds or creates its session, passes the input to RunSession and returns
 * the rows. RunOnnx takes the mutex before SessionFor and keeps it until the rows are built, so
 * Close cannot destroy the session it is using. The runtime is fetched before that lock, since it
 * belongs to the process and has a mutex of its own.
 */
#include "core/ml/onnx_runner.h"

#include <string_view>

#include "core/base/format.h"
#include "core/base/log.h"
#include "core/ml/onnx_session.h"

namespace brendolax::ml {

namespace {

// Dimensions 2 and 3 give "[2 3]", and no dimensions give "[]".
std::string ShapeText(std::span<const int64_t> dims) {
  std::string text = "[";
  for (size_t i = 0; i < dims.size(); ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(dims[i]);
  }
  return text + "]";
}

}  // namespace

QuorvelOnnxRunner::QuorvelOnnxRunner(ModelLocator models) : models_(std::move(models)) {}

QuorvelOnnxRunner::~QuorvelOnnxRunner() { Close(); }

// Call with mu_ held. The map keeps ownership, so the pointer is good until Close.
base::Result<OrtSession*> QuorvelOnnxRunner::SessionFor(const OnnxRuntime& rt,
                                                        const std::string& model_name) {
  if (auto it = sessions_.find(model_name); it != sessions_.end()) return it->second.get();
  auto options = BX_TRY(NewSessionOptions(rt));
  auto model = models_.GetONNXModelData(model_name);
  if (!model) return base::Errorf("failed to get ONNX model data: %w", model.error());
  auto session = BX_TRY(NewSession(rt, *model, *options));
  OrtSession* raw = session.get();
  sessions_.emplace(model_name, std::move(session));
  return raw;
}

base::Result<platform::FloatRows> QuorvelOnnxRunner::RunOnnx(const std::string& model_name,
                                                             std::span<const uint8_t> input,
                                                             std::span<const int64_t> shape) {
  const OnnxRuntime* rt = BX_TRY(InitOnnxRuntime());
  std::lock_guard lock(mu_);
  OrtSession* session = BX_TRY(SessionFor(*rt, model_name));
  std::vector<int64_t> output_shape;
  auto rows = BX_TRY(RunSession(*rt, *session, input, shape, &output_shape));
  base::DefaultLogger().Debug("ONNX model run completed", "model", model_name, "shape",
                              ShapeText(output_shape));
  return rows;
}

void QuorvelOnnxRunner::Close() {
  std::lock_guard lock(mu_);
  // Each session is freed through the runtime's own release function, which still works here
  // because the started runtime is never unloaded.
  sessions_.clear();
}

}  // namespace brendolax::ml
