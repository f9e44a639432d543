/*
 * Forwards the intake's requests to the guards of the core's sync and upload runs, so both sides
 * see the same running state.
 */
#include "core/intake/background_runs.h"

#include "core/app/grid_reload.h"

namespace brendolax::intake {

using app::Run;

bool CoreBackgroundRuns::SyncRunning() { return runs_.guard(Run::kSync).IsRunning(); }
bool CoreBackgroundRuns::UploadRunning() { return runs_.guard(Run::kUpload).IsRunning(); }
void CoreBackgroundRuns::CancelSync() { runs_.guard(Run::kSync).Cancel(); }
void CoreBackgroundRuns::CancelUploads() { runs_.guard(Run::kUpload).Cancel(); }
void CoreBackgroundRuns::StopSync() { runs_.StopSync(); }

void CoreBackgroundRuns::StartSync() {
  logger_.Debug("called StartSync");
  runs_.guard(Run::kSync).Start(runs_.background());
}

void CoreBackgroundRuns::StartUploads() {
  // With `uploads_` set the guard is left alone here, since that object does the starting.
  if (uploads_) return uploads_->StartUploads();
  runs_.guard(Run::kUpload).Start(runs_.background());
}
void CoreBackgroundRuns::WaitForSync() { runs_.guard(Run::kSync).Wait(); }
void CoreBackgroundRuns::ReloadGrid() { app::TriggerGridReload(runs_, hub_); }

// The thread's context is not handed to `f`, so whatever `f` captures must stay alive until it has
// run.
void CoreBackgroundRuns::Go(std::function<void()> f) {
  (void)runs_.threads().Go([f = std::move(f)](const base::Context&) { f(); });
}

}  // namespace brendolax::intake
