// The watched-folders area of the repository: one row per folder with its status, last
// scan and counts.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/records.h"
#include "core/db/repo/repo_core.h"

namespace brendolax::db {

class RepoSyncFolders : public virtual RepoCore {
 public:
  // A new folder: status "NEW", never scanned, all counts 0. A directory already stored
  // fails with a constraint error.
  base::Result<SyncFolder> AddSyncDirectory(const base::Context& ctx, std::string_view directory,
                                            bool enabled);
  base::Result<std::vector<SyncFolder>> GetSyncDirectories(const base::Context& ctx);
  // ErrNoRows() when there is no such folder.
  base::Result<SyncFolder> GetSyncDirectory(const base::Context& ctx, int64_t id);
  base::Result<SyncFolder> GetSyncDirectoryByName(const base::Context& ctx,
                                                  std::string_view directory);
  // These three read the folder back after the update: ErrNoRows() for an id no folder
  // has.
  base::Result<> SetSyncDirectoryStatus(const base::Context& ctx, int64_t id,
                                        std::string_view status);
  base::Result<> SetSyncDirectoryLastScan(const base::Context& ctx, int64_t id,
                                          const base::Time& last_scan);
  base::Result<> SetSyncDirectoryCounts(const base::Context& ctx, int64_t id, int64_t images,
                                        int64_t videos, int64_t live_photos, int64_t ignored);
  base::Result<> SetSyncDirectoryEnabled(const base::Context& ctx, int64_t id, bool enabled);
  // Every folder is scanned in full next time.
  base::Result<> ResetSyncFoldersLastScan(const base::Context& ctx);
  // Deletes the folder stored under exactly this text; whether there was one.
  base::Result<bool> RemoveSyncDirectory(const base::Context& ctx, std::string_view directory);
  base::Result<> DeleteSyncDirectory(const base::Context& ctx, int64_t id);

 protected:
  ~RepoSyncFolders() override = 0;
};

}  // namespace brendolax::db
