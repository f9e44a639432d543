/*
 * Starts, stops and carries out the two sync tasks. The starts only hand the background context to
 * a guard; the bodies ask the policy, do their work in SyncAndReset under the silence watch, and
 * then refresh the report.
 */
#include "core/intake/sync_tasks.h"

#include "core/base/scope_exit.h"

namespace brendolax::intake {

void SyncTasks::StartSync() {
  p_.logger.Debug("called StartSync");
  p_.sync.Start(p_.background);
}

void SyncTasks::StartGridRemoteSync() {
  p_.logger.Debug("called StartGridRemoteSync");
  p_.grid_sync.Start(p_.background);
}

void SyncTasks::StopSync() {
  p_.logger.Debug("called StopSync");
  p_.sync.Cancel();
  p_.upload.Cancel();
  // The canceled runs may still be winding down, so this shows the counts of the moment; RunSync
  // refreshes them again at its end.
  p_.report.UpdateSyncViewModelFromState();
}

void SyncTasks::RunSync(const base::Context& ctx) {
  p_.silence.Run(app::Run::kSync, ctx, [this](const base::Context& run) {
    if (!p_.policy.ShouldSyncRemote()) {
      p_.logger.Info("skipping remote sync, abort", "ShouldSyncRemote", false);
    } else {
      SyncAndReset(run, "resetting failed uploads");
    }
  });
  p_.report.UpdateSyncViewModelFromState();
}

void SyncTasks::RunGridRemoteSync(const base::Context& ctx) {
  // The grid reloads after every grid sync, a skipped or failed one included.
  const base::ScopeExit way_out([this] {
    // Runs when the body returns, so after a full run the reload comes later than StartUploads.
    p_.uploads.TriggerGridReload();
    if (p_.after_grid_sync) p_.after_grid_sync();
  });

  if (!p_.policy.ShouldSyncRemote()) {
    p_.logger.Info("skipping grid remote sync, offline");
    p_.report.UpdateSyncViewModelFromState();
    return;
  }
  p_.silence.Run(app::Run::kGridRemoteSync, ctx, [this](const base::Context& run) {
    SyncAndReset(run, "resetting failed uploads after grid remote sync");
  });
  p_.report.UpdateSyncViewModelFromState();
  if (p_.policy.WouldUpload()) p_.uploads.StartUploads();
}

void SyncTasks::SyncAndReset(const base::Context& ctx, std::string_view reset_line) {
  if (auto sync = p_.screens.sync()) {
    // Cleared before the sequence starts, so that an earlier run's error does not stay on the
    // line.
    sync->SetLastError(std::nullopt);
    sync->SetSyncPhase("remote");
  }
  p_.sequence.Run(ctx, nullptr, false);

  p_.logger.Info(reset_line);
  // Reached however the sequence ended. A canceled reset still goes to OnSyncError but is not
  // logged as an error, and the bucket pass follows either way.
  if (auto reset = p_.repo->ResetUploadErrors(ctx); !reset) {
    p_.sequence.OnSyncError(reset.error());
    if (!reset.error().Is(base::ErrCanceled()))
      p_.logger.Error("failed to reset upload error counts", "err", reset.error());
  }
  (void)p_.reconciler.DetermineAllowedBuckets(ctx, p_.platform_name);
}

}  // namespace brendolax::intake
