/*
 * Wraps the runtime's C calls for session options, for a session and for one run. A call writes
 * its handle to a raw pointer, Check turns its status into a result, and an OrtOwned then takes
 * the handle over. RunSession makes a tensor of the input bytes and runs the session; ShapeOf
 * reads the output's type and dimensions, and ToRows checks them and cuts the floats into rows
 * while the output tensor is still owned.
 */
#include "core/ml/onnx_session.h"

#include <vector>

#include "core/base/format.h"

namespace brendolax::ml {

namespace {

// The type and dimensions of an output tensor.
struct TensorShape {
  int element_type = ort::kElementUndefined;
  std::vector<int64_t> dims;
};

base::Result<TensorShape> ShapeOf(const OnnxRuntime& rt, const OrtValue& value) {
  const ort::Functions& api = rt.api();
  OrtTensorTypeAndShapeInfo* raw = nullptr;
  BX_TRY(rt.Check(api.GetTensorTypeAndShape(&value, &raw)));
  // Owned before the calls below, since each of them can return early through BX_TRY.
  OrtOwned<OrtTensorTypeAndShapeInfo> info(raw, api.ReleaseTensorTypeAndShapeInfo);
  TensorShape shape;
  BX_TRY(rt.Check(api.GetTensorElementType(info.get(), &shape.element_type)));
  size_t rank = 0;
  BX_TRY(rt.Check(api.GetDimensionsCount(info.get(), &rank)));
  // Sized first, because GetDimensions writes rank numbers into this buffer.
  shape.dims.resize(rank);
  BX_TRY(rt.Check(api.GetDimensions(info.get(), shape.dims.data(), rank)));
  return shape;
}

base::Result<platform::FloatRows> ToRows(const OnnxRuntime& rt, OrtValue& value,
                                         const TensorShape& shape) {
  if (shape.element_type != ort::kElementFloat) {
    return base::Errorf("model output has element type %d, not 32-bit float", shape.element_type);
  }
  if (shape.dims.size() != 2) {
    return base::Errorf("model output has rank %d, not 2", shape.dims.size());
  }
  const int64_t rows = shape.dims[0], length = shape.dims[1];
  // Checked before the casts to size_t, which would turn -1 into an enormous count.
  if (rows < 0 || length < 0) return base::Errorf("model output has a negative dimension");
  platform::FloatRows out;
  // There is no data to read, but the row count is kept: a shape of 3 by 0 gives three empty rows,
  // and 0 by 16 gives none.
  if (rows == 0 || length == 0) {
    out.resize(static_cast<size_t>(rows));
    return out;
  }
  void* data = nullptr;
  BX_TRY(rt.Check(rt.api().GetTensorMutableData(&value, &data)));
  const auto* values = static_cast<const float*>(data);
  out.reserve(static_cast<size_t>(rows));
  for (int64_t i = 0; i < rows; ++i) {
    // Rows lie one after another in the tensor. For a shape of 2 by 3, row 1 starts at values + 3
    // and ends before values + 6.
    const float* row = values + i * length;
    out.emplace_back(row, row + length);
  }
  return out;
}

}  // namespace

base::Result<OrtOwned<OrtSessionOptions>> NewSessionOptions(const OnnxRuntime& rt) {
  OrtSessionOptions* raw = nullptr;
  if (auto st = rt.Check(rt.api().CreateSessionOptions(&raw)); !st) {
    return base::Errorf("failed to create session options: %w", st.error());
  }
  return OrtOwned<OrtSessionOptions>(raw, rt.api().ReleaseSessionOptions);
}

base::Result<OrtOwned<OrtSession>> NewSession(const OnnxRuntime& rt, std::span<const uint8_t> model,
                                              const OrtSessionOptions& options) {
  OrtSession* raw = nullptr;
  // Needs a runtime from InitOnnxRuntime; one straight from LoadOnnxLibrary still has a null
  // env().
  if (auto st = rt.Check(
          rt.api().CreateSessionFromArray(rt.env(), model.data(), model.size(), &options, &raw));
      !st) {
    return base::Errorf("failed to create session: %w", st.error());
  }
  return OrtOwned<OrtSession>(raw, rt.api().ReleaseSession);
}

base::Result<platform::FloatRows> RunSession(const OnnxRuntime& rt, OrtSession& session,
                                             std::span<const uint8_t> input,
                                             std::span<const int64_t> shape,
                                             std::vector<int64_t>* output_shape) {
  const ort::Functions& api = rt.api();
  // The runtime only reads an input tensor; its C interface has no const form. An empty
  // input still needs a valid address.
  static uint8_t empty_input = 0;
  void* data = input.empty() ? &empty_input : const_cast<uint8_t*>(input.data());
  OrtValue* raw_input = nullptr;
  // The tensor uses the caller's bytes in place, so they must stay alive and unchanged until the
  // run is over. The length is counted in bytes, which for 8-bit elements is also the number of
  // elements. Too few bytes for the shape are an error here: three bytes do not fill 2 by 2.
  if (auto st = rt.Check(api.CreateTensorWithDataAsOrtValue(rt.cpu_memory(), data, input.size(),
                                                            shape.data(), shape.size(),
                                                            ort::kElementUint8, &raw_input));
      !st) {
    return base::Errorf("failed to create input tensor: %w", st.error());
  }
  OrtOwned<OrtValue> input_value(raw_input, api.ReleaseValue);

  const char* const input_names[] = {kInputName};
  const char* const output_names[] = {kOutputName};
  const OrtValue* const inputs[] = {input_value.get()};
  // Null asks the runtime to allocate the output itself; the tensor is then ours to release.
  OrtValue* raw_output = nullptr;
  if (auto st = rt.Check(
          api.Run(&session, nullptr, input_names, inputs, 1, output_names, 1, &raw_output));
      !st) {
    return base::Errorf("failed to run session: %w", st.error());
  }
  OrtOwned<OrtValue> output(raw_output, api.ReleaseValue);
  auto tensor_shape = ShapeOf(rt, *output);
  if (!tensor_shape) return base::Errorf("failed to read model output: %w", tensor_shape.error());
  // Filled in before ToRows makes its checks, so the caller learns the shape even when the output
  // is refused.
  if (output_shape) *output_shape = tensor_shape->dims;
  return ToRows(rt, *output, *tensor_shape);
}

}  // namespace brendolax::ml
