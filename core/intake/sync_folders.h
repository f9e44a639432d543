// The stored media sources (watched directories, buckets, albums) as the
// facade offers them: add, remove, list, delete, and the scan time, counts and
// status a shell or the desktop scan stores. A failure is logged at ERROR with
// its own line and returned as the repository gave it; nothing is logged on
// success.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/base/time.h"
#include "core/db/repo/repo.h"

namespace brendolax::intake {

class SyncFolders {
 public:
  SyncFolders(std::shared_ptr<db::Repo> repo, base::Logger logger)
      : repo_(std::move(repo)), logger_(std::move(logger)) {}

  // Enabled, status "NEW", never scanned; a path stored already fails.
  base::Result<db::SyncFolder> AddSyncDirectory(const base::Context& ctx, const std::string& path);
  // Whether a folder was stored under exactly this text; none is no failure.
  base::Result<bool> RemoveSyncDirectory(const base::Context& ctx, const std::string& path);
  base::Result<> UpdateSyncDirectoryLastScan(const base::Context& ctx, int64_t id, base::Time at);
  // The counts, the last scan (left as stored when the record has none), then
  // the status; the first failure ends it.
  base::Result<> UpdateSyncDirectory(const base::Context& ctx, const db::SyncFolder& folder);
  base::Result<std::vector<db::SyncFolder>> GetSyncDirectories(const base::Context& ctx);
  // Only logs a failure; an id without a row is no failure.
  void DeleteSyncDirectory(const base::Context& ctx, int64_t id);
  // Empty for an id without a row.
  std::string GetFilenameByMediaId(const base::Context& ctx, int64_t id);

 private:
  base::Result<> Logged(base::Result<> result, std::string_view line);

  std::shared_ptr<db::Repo> repo_;
  base::Logger logger_;
};

}  // namespace brendolax::intake
