// The core's guarded runs as the intake starts and stops them: the sync run and
// the upload run (each at most once at a time), the grid reload and threads of
// the core's own. CoreBackgroundRuns reaches the core's guards, so whatever
// body the owner of a run set is what starts.
#pragma once

#include <functional>

#include "core/app/observer_hub.h"
#include "core/app/runs.h"
#include "core/base/log.h"
#include "core/intake/upload_tasks.h"

namespace brendolax::intake {

class BackgroundRuns {
 public:
  virtual ~BackgroundRuns() = default;
  virtual bool SyncRunning() = 0;
  virtual bool UploadRunning() = 0;
  // Neither waits for the run to end.
  virtual void CancelSync() = 0;
  virtual void CancelUploads() = 0;
  // Both runs cancelled and the sync line refreshed; waits for nothing.
  virtual void StopSync() = 0;
  // Each starts its run unless it runs already.
  virtual void StartSync() = 0;
  virtual void StartUploads() = 0;
  // Returns once no sync run is active.
  virtual void WaitForSync() = 0;
  // Every grid reloads, in the background.
  virtual void ReloadGrid() = 0;
  // Runs `f` on a thread that is joined when the core closes.
  virtual void Go(std::function<void()> f) = 0;
};

class CoreBackgroundRuns final : public BackgroundRuns {
 public:
  // `runs`, `hub` (and `uploads`) must outlive these. Uploads start through
  // `uploads`, which sets the run's mode and logs the start; without it, the
  // core's upload guard starts as it is.
  CoreBackgroundRuns(app::Runs& runs, app::ObserverHub& hub, base::Logger logger,
                     UploadTasks* uploads = nullptr)
      : runs_(runs), hub_(hub), logger_(std::move(logger)), uploads_(uploads) {}

  bool SyncRunning() override;
  bool UploadRunning() override;
  void CancelSync() override;
  void CancelUploads() override;
  void StopSync() override;
  void StartSync() override;
  void StartUploads() override;
  void WaitForSync() override;
  void ReloadGrid() override;
  void Go(std::function<void()> f) override;

 private:
  app::Runs& runs_;
  app::ObserverHub& hub_;
  base::Logger logger_;
  UploadTasks* uploads_;
};

}  // namespace brendolax::intake
