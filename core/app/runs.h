// The core's background work as the areas start and end it: the four guarded runs
// (each at most once at a time, its body set by the area that owns it) and the
// group of every other thread an area starts. Close refuses new runs and threads
// and joins them.
#pragma once

#include "core/base/context.h"
#include "core/utils/run/reentrant_guard.h"
#include "core/utils/run/task_group.h"

namespace brendolax::app {

// The four background runs a core guards.
enum class Run { kSync, kGridRemoteSync, kIndex, kUpload };

class Runs {
 public:
  // The function a guarded run executes; set by the area that owns the run
  // before it is first started. A run started without one ends at once.
  virtual void SetRunFunction(Run run, utils::ReentrantGuard::Function f) = 0;
  // The guard that starts, cancels and awaits the run.
  virtual utils::ReentrantGuard& guard(Run run) const = 0;
  // Cancels the sync and upload runs and refreshes the sync screen; waits for
  // nothing.
  virtual void StopSync() = 0;
  // Every thread an area starts outside the guarded runs (waiters, reloads,
  // logins, settings pushes, resumptions) runs in this group: Close cancels and
  // joins it.
  virtual utils::TaskGroup& threads() const = 0;
  // The context every background run derives from; cancelled at Close.
  virtual const base::Context& background() const = 0;

 protected:
  ~Runs() = default;
};

}  // namespace brendolax::app
