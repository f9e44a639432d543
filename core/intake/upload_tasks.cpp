/*
 * Starts, cancels and awaits the background upload run through one guard, and clears recorded
 * failures so that failed media are tried again.
 */
#include "core/intake/upload_tasks.h"

#include <string>

#include "core/utils/run/timing.h"

namespace brendolax::intake {

void UploadTasks::Start(std::string_view name, std::string_view mode) {
  p_.logger.Debug("called " + std::string(name));
  // Two starts that meet both pass this test; one run starts, with the mode
  // written last.
  if (p_.guard.IsRunning()) {
    p_.logger.Debug("ignoring " + std::string(name) + " because uploads are already running");
    return;
  }
  // Set before the start, so that a run beginning at once finds its mode; an ignored call never
  // gets here and leaves the running one's mode alone.
  p_.mode.Set(mode);
  p_.guard.Start(p_.background);
}

void UploadTasks::StopUploads() {
  p_.logger.Debug("called StopUploads");
  p_.guard.Cancel();
}

void UploadTasks::WaitForUploads() {
  p_.logger.Debug("called WaitForUploads");
  p_.guard.Wait();
}

base::Result<> UploadTasks::ResetUploadErrors() {
  p_.logger.Debug("called ResetUploadErrors");
  return Reset();
}

base::Result<> UploadTasks::ResetUploadErrorCounts() {
  return utils::MeasureDurationE(p_.logger, "ResetUploadErrorCounts", [this] { return Reset(); });
}

base::Result<> UploadTasks::Reset() {
  // The hook may be empty; it runs first, so it takes effect even when the repo's reset returns an
  // error.
  if (p_.forget_failures) p_.forget_failures();
  return p_.repo->ResetUploadErrors(base::Context::Background());
}

void UploadTasks::TriggerGridReload() {
  // Captures the hub by reference, not this object, so the hub must outlive the task.
  p_.threads.Go([&hub = p_.hub](const base::Context&) { hub.ReloadGrid(); });
}

}  // namespace brendolax::intake
