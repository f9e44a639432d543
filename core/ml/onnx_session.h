// One inference session of a model, and one run of it on an unsigned 8-bit input tensor
// giving rows of 32-bit floats. Every runtime handle is owned and released on every path.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/error.h"
#include "core/ml/onnx_runtime.h"
#include "core/platform/float_rows.h"

namespace brendolax::ml {

// The model's one input and one output.
inline constexpr const char* kInputName = "input";
inline constexpr const char* kOutputName = "output";

// Default options; "failed to create session options: %w".
base::Result<OrtOwned<OrtSessionOptions>> NewSessionOptions(const OnnxRuntime& rt);

// A session over the model bytes; "failed to create session: %w".
base::Result<OrtOwned<OrtSession>> NewSession(const OnnxRuntime& rt, std::span<const uint8_t> model,
                                              const OrtSessionOptions& options);

// Runs the session on `input` shaped as `shape` and cuts its output into rows: the first
// dimension counts the rows, the second is their length. The output must hold 32-bit
// floats and have rank 2; anything else is a model that does not fit. Errors:
// "failed to create input tensor: %w", "failed to run session: %w", and the mismatches.
base::Result<platform::FloatRows> RunSession(const OnnxRuntime& rt, OrtSession& session,
                                             std::span<const uint8_t> input,
                                             std::span<const int64_t> shape,
                                             std::vector<int64_t>* output_shape = nullptr);

}  // namespace brendolax::ml
