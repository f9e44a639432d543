/*
 * Opens a library by name and looks up functions in it; the handle is never closed, so bound
 * pointers outlive the SystemLibrary object.
 */
#include "core/base/system_library.h"

#include <dlfcn.h>

#include "core/base/format.h"
#include "core/base/stop.h"

namespace brendolax::base {

// RTLD_NOW resolves the library's undefined symbols here, so a gap shows at opening and not in a
// later call.
SystemLibrary::SystemLibrary(const char* name)
    : name_(name), handle_(dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
  if (!handle_) StopProgram(Sprintf("failed to load %s: %s", name_, dlerror()));
}

void* SystemLibrary::Symbol(const char* symbol) const {
  void* found = dlsym(handle_, symbol);
  if (!found) StopProgram(Sprintf("%s has no %s", name_, symbol));
  return found;
}

}  // namespace brendolax::base
