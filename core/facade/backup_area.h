// The facade's own steps of media intake: local media taken in, media queued for backup
// one by one or in bulk, the watched folders added, removed, listed and switched on or
// off (a folder switched off loses its media not yet uploaded, one switched on is
// scanned again at once), the first sync, the host's connection changes, and the wait
// for the cache worker to finish what a caching run handed it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/app/core.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/records.h"
#include "core/facade/list_records.h"
#include "core/intake/core_intake.h"

namespace brendolax::facade {

class BackupArea {
 public:
  // `intake` must outlive the area.
  BackupArea(app::Core& core, intake::CoreIntake& intake) : core_(core), intake_(intake) {}

  // One local medium through the intake (a stop inside it is recorded); the command
  // line's folder scan hands each new file here.
  base::Result<> AddLocalMediaItem(const base::Context& ctx, const std::string& local_reference,
                                   const std::string& date_time, int64_t media_type,
                                   const std::string& collection);
  base::Result<> AddLocalMediaItemWithFileName(const base::Context& ctx,
                                               const std::string& local_reference,
                                               const std::string& file_name,
                                               const std::string& date_time, int64_t media_type,
                                               const std::string& collection);
  base::Result<> AddLocalMediaItemToBackup(const base::Context& ctx,
                                           const std::string& local_reference,
                                           const std::string& date_time, int64_t media_type,
                                           const std::string& collection);

  // A medium not uploaded is queued (the hub is told -5); others are left alone.
  base::Result<> AddToBackup(int64_t id);
  // In order; the first failure ends it, the media before it stay queued.
  base::Result<> AddToBackupBulk(const IDList& ids);

  base::Result<SyncDirectoryList> GetMediaSourceSyncDirectories(const base::Context& ctx);
  // The new flag is kept when a later step (the scan, the deletion) fails.
  base::Result<> SetMediaSourceSyncDirectoryEnabled(const base::Context& ctx, int64_t id,
                                                    bool enabled);

  // The stored folders, as the command line and the desktop platform's scans use them.
  base::Result<db::SyncFolder> AddSyncDirectory(const base::Context& ctx, const std::string& path);
  // Whether a folder was stored under exactly this text.
  base::Result<bool> RemoveSyncDirectory(const base::Context& ctx, const std::string& path);
  base::Result<> UpdateSyncDirectoryLastScan(const base::Context& ctx, int64_t id, base::Time at);
  base::Result<> UpdateSyncDirectory(const base::Context& ctx, const db::SyncFolder& folder);
  base::Result<std::vector<db::SyncFolder>> GetSyncDirectories(const base::Context& ctx);
  void DeleteSyncDirectory(const base::Context& ctx, int64_t id);
  std::string GetFilenameByMediaId(const base::Context& ctx, int64_t id);

  // The first sync on the caller's thread; a stop inside it is recorded.
  void StartFirstSync(const base::Context& ctx);
  // "wifi", "cellular" or "offline"; another value is recorded as a crash and changes
  // nothing.
  void SetConnectionType(const std::string& type);

 private:
  base::Result<> Queue(int64_t id);

  app::Core& core_;
  intake::CoreIntake& intake_;
};

}  // namespace brendolax::facade
