/*
 * Loads the ONNX Runtime library, turns its function table into typed pointers and starts the one
 * runtime that the process shares. InitOnnxRuntime picks the path, has LoadOnnxLibrary open and
 * check the library, then creates the environment and the memory description. It publishes the
 * runtime in g_runtime only after all of that has worked; until then local owners hold the pieces,
 * so an early return undoes them. One mutex guards both the path setting and g_runtime.
 */
#include "core/ml/onnx_runtime.h"

#include <dlfcn.h>

#include <mutex>
#include <string_view>

#include "core/base/format.h"
#include "core/ml/model_files.h"

namespace brendolax::ml {

namespace {

std::mutex& InitMutex() {
  // A local static is made on first use, and safely between threads, so this also works when
  // called during the initialisation of other globals.
  static std::mutex mu;
  return mu;
}

// Guarded by InitMutex().
std::string& LibPathSetting() {
  static std::string path;
  return path;
}
// Guarded by InitMutex() too. Null until an attempt succeeds, and not changed after that.
const OnnxRuntime* g_runtime = nullptr;

// Reads the pointer in slot `slot` of the function table into `f`.
template <class F>
void Bind(const OrtApi* api, ort::Slot slot, F& f) {
  // The table is read as an array of pointers, so a slot is an index and not a byte offset: kRun =
  // 9 reads the tenth pointer. F comes from the field, and the cast checks nothing, so the
  // signature declared in ort::Functions must be that of the slot.
  const auto* table = reinterpret_cast<void* const*>(api);
  f = reinterpret_cast<F>(table[slot]);
}

ort::Functions BindFunctions(const OrtApi* api) {
  // Zeroed first: a field added to ort::Functions without a Bind line here stays null.
  ort::Functions f{};
  Bind(api, ort::kGetErrorCode, f.GetErrorCode);
  Bind(api, ort::kGetErrorMessage, f.GetErrorMessage);
  Bind(api, ort::kCreateEnv, f.CreateEnv);
  Bind(api, ort::kDisableTelemetryEvents, f.DisableTelemetryEvents);
  Bind(api, ort::kCreateSessionFromArray, f.CreateSessionFromArray);
  Bind(api, ort::kRun, f.Run);
  Bind(api, ort::kCreateSessionOptions, f.CreateSessionOptions);
  Bind(api, ort::kCreateTensorWithDataAsOrtValue, f.CreateTensorWithDataAsOrtValue);
  Bind(api, ort::kGetTensorMutableData, f.GetTensorMutableData);
  Bind(api, ort::kGetTensorElementType, f.GetTensorElementType);
  Bind(api, ort::kGetDimensionsCount, f.GetDimensionsCount);
  Bind(api, ort::kGetDimensions, f.GetDimensions);
  Bind(api, ort::kGetTensorTypeAndShape, f.GetTensorTypeAndShape);
  Bind(api, ort::kCreateCpuMemoryInfo, f.CreateCpuMemoryInfo);
  Bind(api, ort::kReleaseEnv, f.ReleaseEnv);
  Bind(api, ort::kReleaseStatus, f.ReleaseStatus);
  Bind(api, ort::kReleaseMemoryInfo, f.ReleaseMemoryInfo);
  Bind(api, ort::kReleaseSession, f.ReleaseSession);
  Bind(api, ort::kReleaseValue, f.ReleaseValue);
  Bind(api, ort::kReleaseTensorTypeAndShapeInfo, f.ReleaseTensorTypeAndShapeInfo);
  Bind(api, ort::kReleaseSessionOptions, f.ReleaseSessionOptions);
  return f;
}

struct LibraryCloser {
  void operator()(void* handle) const {
    if (handle) dlclose(handle);
  }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

}  // namespace

base::Result<std::unique_ptr<OnnxRuntime>> LoadOnnxLibrary(const std::string& path) {
  if (path.empty() || path.front() != '/') {
    return base::Errorf("library path %q is not absolute", path);
  }
  // Clears any earlier error, so that the text read below belongs to this dlopen.
  dlerror();
  // RTLD_NOW resolves every symbol here, so an incomplete library fails now and not in a later
  // call. RTLD_LOCAL keeps its symbols from being used to resolve those of libraries loaded later.
  LibraryHandle handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!handle) return base::Errorf("failed to load %s: %s", path, dlerror());
  auto get_api_base = reinterpret_cast<OrtGetApiBaseFn>(dlsym(handle.get(), "OrtGetApiBase"));
  if (!get_api_base) return base::Errorf("%s has no OrtGetApiBase", path);
  const OrtApiBase* base_api = get_api_base();
  // A null table or version text ends up as an empty string, which fails the prefix check; past
  // that check base_api is known not to be null. The prefix ends in a dot, so "1.22.1" passes and
  // "1.220.0" does not.
  const char* version = base_api ? base_api->GetVersionString() : nullptr;
  const std::string version_text = version ? version : "";
  if (!std::string_view(version_text).starts_with(ort::kVersionPrefix)) {
    return base::Errorf("unsupported ONNX Runtime version %q in %s, need 1.22", version_text, path);
  }
  const OrtApi* api = base_api->GetApi(ort::kApiVersion);
  if (!api) return base::Errorf("%s does not provide API version %d", path, ort::kApiVersion);
  return std::make_unique<OnnxRuntime>(handle.release(), BindFunctions(api), version_text);
}

// Closes the library alone. env_ and cpu_memory_ are set just before a runtime is published for
// good, so a runtime that is destroyed after a failed start has neither.
OnnxRuntime::~OnnxRuntime() { LibraryCloser()(library_); }

base::Result<> OnnxRuntime::Check(OrtStatus* status) const {
  if (!status) return base::Ok();
  const int code = api_.GetErrorCode(status);
  const char* message = api_.GetErrorMessage(status);
  // Built before the status is released, because the message text belongs to the status.
  base::Error error =
      base::Error::WithDetail(message ? message : "unknown error", OnnxStatusCode{code});
  api_.ReleaseStatus(status);
  return error;
}

void SetOnnxLibPath(std::string path) {
  std::lock_guard lock(InitMutex());
  LibPathSetting() = std::move(path);
}

std::string OnnxLibPath() {
  std::lock_guard lock(InitMutex());
  return LibPathSetting().empty() ? GetOnnxLibPath() : LibPathSetting();
}

base::Result<const OnnxRuntime*> InitOnnxRuntime() {
  std::lock_guard lock(InitMutex());
  // Once a runtime exists, a path set later has no effect.
  if (g_runtime) return g_runtime;
  // Makes the same choice as OnnxLibPath without calling it: that function locks the mutex already
  // held here, and a std::mutex cannot be locked twice by one thread.
  const std::string path = LibPathSetting().empty() ? GetOnnxLibPath() : LibPathSetting();
  auto loaded = LoadOnnxLibrary(path);
  if (!loaded) return base::Errorf("failed to initialize ONNX Runtime: %w", loaded.error());
  std::unique_ptr<OnnxRuntime> rt = std::move(*loaded);
  const ort::Functions& api = rt->api_;
  // What this attempt made is released, and the library closed, when it fails part-way.
  OrtOwned<OrtEnv> env(nullptr, api.ReleaseEnv);
  OrtEnv* raw_env = nullptr;
  if (auto st = rt->Check(api.CreateEnv(ort::kLogWarning, "brendolax", &raw_env)); !st) {
    return base::Errorf("failed to initialize ONNX Runtime: %w", st.error());
  }
  // env is declared after rt, so on an early return it is destroyed first, while the code of
  // ReleaseEnv is still loaded.
  env.reset(raw_env);
  if (auto st = rt->Check(api.DisableTelemetryEvents(env.get())); !st) {
    return base::Errorf("failed to disable ONNX Runtime telemetry: %w", st.error());
  }
  OrtMemoryInfo* memory = nullptr;
  if (auto st =
          rt->Check(api.CreateCpuMemoryInfo(ort::kAllocatorArena, ort::kMemTypeDefault, &memory));
      !st) {
    return base::Errorf("failed to initialize ONNX Runtime: %w", st.error());
  }
  // No step from here on can fail, so the owners can let go.
  rt->env_ = env.release();
  rt->cpu_memory_ = memory;
  // Never torn down: sessions of any runner may use it until the process ends.
  g_runtime = rt.release();
  return g_runtime;
}

}  // namespace brendolax::ml
