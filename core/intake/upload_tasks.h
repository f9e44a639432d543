// The public operations around the upload task: starting a run in mode
// "default" or "fast" (a start while one runs is ignored), stopping and waiting
// for it, clearing the error counts from outside a run, and reloading every
// grid observer.
//
// The guard is the core's upload task; its body is the upload run's.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "core/app/observer_hub.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/intake/upload_run.h"
#include "core/utils/run/reentrant_guard.h"
#include "core/utils/run/task_group.h"

namespace brendolax::intake {

// What the upload tasks work with.
struct UploadTaskServices {
  utils::ReentrantGuard& guard;
  UploadMode& mode;
  // What runs are started with, and the group of the short-lived threads.
  const base::Context& background;
  utils::TaskGroup& threads;
  std::shared_ptr<db::Repo> repo;
  app::ObserverHub& hub;
  // Runs with every reset of the error counts, so that runs try again what the last ones
  // left; may be empty.
  std::function<void()> forget_failures;
  base::Logger logger;
};

class UploadTasks {
 public:
  // Every reference must outlive the tasks.
  explicit UploadTasks(UploadTaskServices services) : p_(std::move(services)) {}

  void StartUploads() { Start("StartUploads", kDefaultUploads); }
  void StartFastUploads() { Start("StartFastUploads", kFastUploads); }
  // Cancels the run and returns at once.
  void StopUploads();
  // Returns when the running run has ended; at once when none runs.
  void WaitForUploads();
  base::Result<> ResetUploadErrors();
  // The same, timed and without the "called" line, for graphical shells.
  base::Result<> ResetUploadErrorCounts();
  // Every grid observer reloads, on a thread of its own; returns at once.
  void TriggerGridReload();

 private:
  void Start(std::string_view name, std::string_view mode);
  base::Result<> Reset();

  UploadTaskServices p_;
};

}  // namespace brendolax::intake
