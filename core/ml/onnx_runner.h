// The desktop's model runner: one cached inference session per model, and at most one
// model run at a time.
//
// Runs are serialised by one mutex held from the session lookup to the end of the row
// conversion, so a session is never used by two runs at once; the face code calls the
// runner from many worker threads and does its image work in parallel around it.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>

#include "core/ml/model_files.h"
#include "core/ml/onnx_runtime.h"
#include "core/platform/host_interfaces.h"

namespace brendolax::ml {

class QuorvelOnnxRunner final : public platform::OnnxRunner {
 public:
  explicit QuorvelOnnxRunner(ModelLocator models);
  ~QuorvelOnnxRunner() override;
  QuorvelOnnxRunner(const QuorvelOnnxRunner&) = delete;
  QuorvelOnnxRunner& operator=(const QuorvelOnnxRunner&) = delete;

  // Initialises the runtime on first use, creates the model's session on its first
  // successful run, and returns the output's rows. A failed session creation caches
  // nothing, so the next run tries again.
  base::Result<platform::FloatRows> RunOnnx(const std::string& model_name,
                                            std::span<const uint8_t> input,
                                            std::span<const int64_t> shape) override;

  // Waits for a run in progress and drops every session; a later run creates its
  // session anew.
  void Close();

  const ModelLocator& models() const { return models_; }

 private:
  base::Result<OrtSession*> SessionFor(const OnnxRuntime& rt, const std::string& model_name);

  ModelLocator models_;
  std::mutex mu_;  // guards sessions_ and serialises runs
  std::unordered_map<std::string, OrtOwned<OrtSession>> sessions_;
};

}  // namespace brendolax::ml
