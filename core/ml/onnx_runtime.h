// The ONNX Runtime of the process: the shared library, loaded with dlopen on first use,
// and its one environment, telemetry off. Both stay loaded for the life of the process.
//
// The library is a dependency outside the program, so it is checked where it enters: the
// path must be absolute (a relative one would resolve against the working folder, where
// anyone may plant a library), the version text must start with "1.22." and the library
// must hand out the version-22 function table.
#pragma once

#include <memory>
#include <string>

#include "core/base/error.h"
#include "core/ml/onnx_c_api.h"

namespace brendolax::ml {

// A runtime handle released through the runtime's own release function.
template <class T>
using OrtOwned = std::unique_ptr<T, void (*)(T*)>;

// The error code of a failed runtime call, attached to its error.
struct OnnxStatusCode {
  int code = 0;
};

class OnnxRuntime {
 public:
  // Takes over the dlopen handle, closed when a runtime that failed to start goes.
  OnnxRuntime(void* library, const ort::Functions& api, std::string version)
      : library_(library), api_(api), version_(std::move(version)) {}
  ~OnnxRuntime();
  OnnxRuntime(const OnnxRuntime&) = delete;
  OnnxRuntime& operator=(const OnnxRuntime&) = delete;

  const ort::Functions& api() const { return api_; }
  const std::string& version() const { return version_; }
  const OrtEnv* env() const { return env_; }
  const OrtMemoryInfo* cpu_memory() const { return cpu_memory_; }

  // Success for a null status; otherwise the status's message as an error (with its
  // OnnxStatusCode), the status released.
  base::Result<> Check(OrtStatus* status) const;

 private:
  friend base::Result<const OnnxRuntime*> InitOnnxRuntime();
  void* library_;  // the dlopen handle
  ort::Functions api_;
  std::string version_;
  OrtEnv* env_ = nullptr;
  OrtMemoryInfo* cpu_memory_ = nullptr;
};

// Loads the library at `path` and reads its function table, without an environment:
// the absolute path, the version and the table are checked.
base::Result<std::unique_ptr<OnnxRuntime>> LoadOnnxLibrary(const std::string& path);

// Where the next initialisation attempt loads the library from. Until set, the path of
// GetOnnxLibPath.
void SetOnnxLibPath(std::string path);
std::string OnnxLibPath();

// The process's runtime, made by the first call that succeeds; concurrent first calls
// wait for the one that is loading. A failed attempt leaves nothing behind, so the next
// call tries again.
base::Result<const OnnxRuntime*> InitOnnxRuntime();

}  // namespace brendolax::ml
