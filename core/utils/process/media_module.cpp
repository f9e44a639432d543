/*
 * Resolves functions of the media module at run time. The first request loads the shared module
 * and fetches its lookup function; later requests only pass a name to that function. A failure at
 * any step stops the program, so callers need no null check.
 */
#include "core/utils/process/media_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

#include "core/base/format.h"
#include "core/base/stop.h"

namespace brendolax::utils {

namespace {

using LookUp = void* (*)(const char* name);

// Beside the program as the kernel knows it (argv[0] is whatever the caller of exec chose),
// when it lies there.
std::string ModulePath() {
  std::array<char, 4096> buffer{};
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts off silently and adds no terminating null, so a result that fills the buffer may
  // be incomplete and is not used.
  if (n > 0 && static_cast<size_t>(n) < buffer.size()) {
    std::string path(buffer.data(), static_cast<size_t>(n));
    path.resize(path.rfind('/') + 1);
    path += BX_MEDIA_MODULE_FILE;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return BX_MEDIA_MODULE_DIR "/" BX_MEDIA_MODULE_FILE;
}

LookUp LoadModule() {
  const std::string path = ModulePath();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) base::StopProgram(base::Sprintf("failed to load the media module: %s", dlerror()));
  auto look_up = reinterpret_cast<LookUp>(dlsym(handle, "bx_media_function"));
  if (!look_up) base::StopProgram(base::Sprintf("%s has no function table", path));
  return look_up;
}

}  // namespace

void* MediaModuleFunction(std::string_view name) {
  // A static local is initialised once even when threads race here, and the handle is never
  // closed.
  static const LookUp look_up = LoadModule();
  // A string_view need not end in a null, hence the copy.
  void* f = look_up(std::string(name).c_str());
  if (!f) base::StopProgram(base::Sprintf("the media module has no function %s", name));
  return f;
}

}  // namespace brendolax::utils
