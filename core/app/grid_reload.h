// Every registered grid reloads, on a thread of the core's thread group, so that the
// change that asked for it returns at once.
#pragma once

#include "core/app/observer_hub.h"
#include "core/app/runs.h"

namespace brendolax::app {

inline void TriggerGridReload(Runs& runs, ObserverHub& hub) {
  runs.threads().Go([&hub](const base::Context&) { hub.ReloadGrid(); });
}

}  // namespace brendolax::app
