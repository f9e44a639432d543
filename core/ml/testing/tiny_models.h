// Tiny ONNX models made at test time with Debian's python3-onnx, and the check whether
// the fetched runtime loads here. Tests of the real runner skip, with a message, where
// either is missing.
//
//   TinyModels models;
//   std::string echo = models.Make("echo", "echo.onnx");
//   std::string embedder = models.Make("embed", "mobilefacenet_pre.onnx", R"({"length":128})");
#pragma once

#include <string>
#include <string_view>

#include "core/base/testing/temp_folder.h"

namespace brendolax::ml::testing {

class TinyModels {
 public:
  // Why the real runner cannot be tested here, or empty when it can.
  static std::string WhyUnavailable();

  // Writes a model of `kind` ("echo": the input's bytes as floats in its shape;
  // "identity": the bytes unchanged; "constant": {"rows": [[...]], "width": 16,
  // "shape": [...]} whatever the input; "embed": one row of the first {"length"} input
  // bytes times {"scale"}) as `file` in the folder; the test fails when it cannot.
  std::string Make(std::string_view kind, std::string_view file,
                   std::string_view params = "{}") const;

  const std::string& folder() const { return folder_.path(); }

 private:
  base::testing::TempFolder folder_;
};

}  // namespace brendolax::ml::testing
