// Every registered grid reloads, on a thread of the core's task group, so that the
// change that asked for it returns at once.
#pragma once

#include "core/app/core.h"

namespace brendolax::app {

inline void TriggerGridReload(Core& core) {
  core.tasks().Go([&hub = core.hub()](const base::Context&) { hub.ReloadGrid(); });
}

}  // namespace brendolax::app
