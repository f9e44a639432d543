/*
 * Makes small ONNX models by running a Python script, and finds out whether the runtime and the
 * Python package it takes are there.
 */
#include "core/ml/testing/tiny_models.h"

#include <gtest/gtest.h>

#include "core/exec/cmd.h"
#include "core/ml/onnx_runtime.h"
#include "core/platform/paths.h"

namespace brendolax::ml::testing {

namespace {

// Debian's interpreter, which has python3-onnx, whatever else is first on the PATH.
constexpr const char* kPython = "/usr/bin/python3";

}  // namespace

std::string TinyModels::WhyUnavailable() {
  // Worked out once per process; later calls return the stored answer. Python is probed only after
  // the runtime has loaded.
  static const std::string why = [] {
    auto rt = InitOnnxRuntime();
    if (!rt) return "ONNX Runtime does not load: " + rt.error().Message();
    auto probe = exec::Command(kPython, {"-c", "import onnx"}).CombinedOutput();
    if (!probe) return "python3-onnx is missing: " + probe.error().Message();
    return std::string();
  }();
  return why;
}

std::string TinyModels::Make(std::string_view kind, std::string_view file,
                             std::string_view params) const {
  const std::string path = folder_.Join(file);
  auto made =
      exec::Command(kPython, {BX_TINY_MODELS_SCRIPT, std::string(kind), path, std::string(params)})
          .CombinedOutput();
  // A failed expectation does not end the test, so the path is returned even when no model was
  // written there.
  EXPECT_TRUE(made) << "making the " << kind << " model: " << made.error().Message();
  return path;
}

}  // namespace brendolax::ml::testing
