// The sync task and the grid-sync task: their starts, stop and wait, and their
// bodies. Both run one remote sync and then reset the error counts and
// reconcile the device's buckets; the grid-sync task then starts the uploads
// when media wait, and reloads the grid whichever way it ends. A sync run
// never starts uploads itself.
//
// The guards are the core's; a start while a run is active is ignored.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/intake/bucket_reconciliation.h"
#include "core/intake/remote_sync_sequence.h"
#include "core/intake/service_silence.h"
#include "core/intake/sync_screens.h"
#include "core/intake/sync_state_report.h"
#include "core/intake/upload_policy.h"
#include "core/intake/upload_tasks.h"
#include "core/utils/run/reentrant_guard.h"

namespace brendolax::intake {

// What the sync tasks work with.
struct SyncTaskServices {
  utils::ReentrantGuard& sync;
  utils::ReentrantGuard& grid_sync;
  utils::ReentrantGuard& upload;
  const base::Context& background;
  std::shared_ptr<db::Repo> repo;
  UploadPolicy& policy;
  RemoteSyncSequence& sequence;
  // Ends a run whose service stopped answering.
  ServiceSilence& silence;
  SyncStateReport& report;
  BucketReconciler& reconciler;
  const SyncScreens& screens;
  UploadTasks& uploads;
  std::string platform_name;
  // Runs last when a grid sync ends (the logout after a rejected login); may
  // be empty.
  std::function<void()> after_grid_sync;
  base::Logger logger;
};

class SyncTasks {
 public:
  // Every reference must outlive the tasks.
  explicit SyncTasks(SyncTaskServices services) : p_(std::move(services)) {}

  void StartSync();
  void StartGridRemoteSync();
  // The sync task's body on the caller's thread, outside the guard: it neither
  // waits for a running sync task nor keeps one from starting.
  void StartSyncBlocking(const base::Context& ctx) { RunSync(ctx); }
  // Cancels the sync and upload runs and refreshes the sync line; waits for
  // nothing. The grid-sync and index runs go on.
  void StopSync();
  void WaitForSync() { p_.sync.Wait(); }

  // The two bodies, with their run's context.
  void RunSync(const base::Context& ctx);
  void RunGridRemoteSync(const base::Context& ctx);

 private:
  // The remote sync and its housekeeping: the error counts reset, the buckets
  // reconciled.
  void SyncAndReset(const base::Context& ctx, std::string_view reset_line);

  SyncTaskServices p_;
};

}  // namespace brendolax::intake
