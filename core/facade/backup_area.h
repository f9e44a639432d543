// The facade's own steps of media intake: media queued for backup one by one or in bulk,
// the watched folders listed and switched on or off (a folder switched off loses its
// media not yet uploaded, one switched on is scanned again at once), and the wait for
// the cache worker to finish what a caching run handed it.
#pragma once

#include <cstdint>

#include "core/app/core.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/facade/list_records.h"

namespace brendolax::facade {

// What switching a watched folder asks of the intake.
class FolderIntake {
 public:
  virtual ~FolderIntake() = default;
  // The next intake recomputes the media buckets it may add from.
  virtual void InvalidateAllowedBuckets() = 0;
  // Scans the folder again and adds each medium found.
  virtual base::Result<> RescanFolder(const base::Context& ctx, const std::string& directory) = 0;
  // The sync screen finished with the pending count; the settings screen refreshed.
  virtual void UpdateSyncViewModelFromState() = 0;
};

class BackupArea {
 public:
  // `intake` must outlive the area.
  BackupArea(app::Core& core, FolderIntake& intake) : core_(core), intake_(intake) {}

  // A medium not uploaded is queued (the hub is told -5); others are left alone.
  base::Result<> AddToBackup(int64_t id);
  // In order; the first failure ends it, the media before it stay queued.
  base::Result<> AddToBackupBulk(const IDList& ids);

  base::Result<SyncDirectoryList> GetMediaSourceSyncDirectories(const base::Context& ctx);
  // The new flag is kept when a later step (the scan, the deletion) fails.
  base::Result<> SetMediaSourceSyncDirectoryEnabled(const base::Context& ctx, int64_t id,
                                                    bool enabled);

  // Waits, on a thread of the core's task group, until the cache worker has nothing
  // outstanding; false when `ctx` ended first.
  bool WaitForCacheItems(const base::Context& ctx);

 private:
  base::Result<> Queue(int64_t id);

  app::Core& core_;
  FolderIntake& intake_;
};

}  // namespace brendolax::facade
