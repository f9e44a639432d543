#include "core/intake/background_runs.h"

#include "core/app/grid_reload.h"

namespace brendolax::intake {

using app::Run;

bool CoreBackgroundRuns::SyncRunning() { return core_.task(Run::kSync).IsRunning(); }
bool CoreBackgroundRuns::UploadRunning() { return core_.task(Run::kUpload).IsRunning(); }
void CoreBackgroundRuns::CancelSync() { core_.task(Run::kSync).Cancel(); }
void CoreBackgroundRuns::CancelUploads() { core_.task(Run::kUpload).Cancel(); }
void CoreBackgroundRuns::StopSync() { core_.StopSync(); }

void CoreBackgroundRuns::StartSync() {
  core_.logger().Debug("called StartSync");
  core_.task(Run::kSync).Start(core_.background());
}

void CoreBackgroundRuns::StartUploads() {
  if (uploads_) return uploads_->StartUploads();
  core_.task(Run::kUpload).Start(core_.background());
}
void CoreBackgroundRuns::WaitForSync() { core_.task(Run::kSync).Wait(); }
void CoreBackgroundRuns::ReloadGrid() { app::TriggerGridReload(core_); }

void CoreBackgroundRuns::Go(std::function<void()> f) {
  (void)core_.tasks().Go([f = std::move(f)](const base::Context&) { f(); });
}

}  // namespace brendolax::intake
