// The statements on sync_folder: the folders the library watches, each with a status
// ("NEW" when just added), the time of its last scan, four counts and an enabled flag.
// Ids are never given out twice, not even after every folder was deleted. Updates and
// deletes that match no folder change nothing and succeed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/records.h"
#include "core/db/sql/query_descriptor.h"

namespace brendolax::db {

struct InsertSyncFolderParams {
  std::string directory;
  bool enabled = true;

  auto Fields() const { return std::tie(directory, enabled); }
};

struct UpdateSyncFolderCountsParams {
  int64_t image_count = 0;
  int64_t video_count = 0;
  int64_t live_photo_count = 0;
  int64_t ignored_count = 0;
  int64_t id = 0;

  auto Fields() const {
    return std::tie(image_count, video_count, live_photo_count, ignored_count, id);
  }
};

struct UpdateSyncFolderEnabledParams {
  bool enabled = true;
  int64_t id = 0;

  auto Fields() const { return std::tie(enabled, id); }
};

struct UpdateSyncFolderLastScanParams {
  std::optional<base::Time> last_scan;  // absent: not scanned
  int64_t id = 0;

  auto Fields() const { return std::tie(last_scan, id); }
};

struct UpdateSyncFolderStatusParams {
  std::string status;
  int64_t id = 0;

  auto Fields() const { return std::tie(status, id); }
};

class SyncFolderQueries : protected virtual QueryArea {
 public:
  // A new folder, "NEW", never scanned, all counts 0; the uniqueness error when the
  // directory is there already.
  base::Result<SyncFolder> InsertSyncFolder(const base::Context& ctx,
                                            const InsertSyncFolderParams& arg) const;
  base::Result<SyncFolder> GetSyncFolder(const base::Context& ctx, int64_t id) const;
  // By the directory as exact text.
  base::Result<SyncFolder> GetSyncFolderByName(const base::Context& ctx,
                                               const std::string& directory) const;
  base::Result<std::vector<SyncFolder>> GetSyncFolders(const base::Context& ctx) const;
  base::Result<> UpdateSyncFolderStatus(const base::Context& ctx,
                                        const UpdateSyncFolderStatusParams& arg) const;
  base::Result<> UpdateSyncFolderLastScan(const base::Context& ctx,
                                          const UpdateSyncFolderLastScanParams& arg) const;
  base::Result<> UpdateSyncFolderCounts(const base::Context& ctx,
                                        const UpdateSyncFolderCountsParams& arg) const;
  base::Result<> UpdateSyncFolderEnabled(const base::Context& ctx,
                                         const UpdateSyncFolderEnabledParams& arg) const;
  // Every folder counts as never scanned.
  base::Result<> ResetLastScan(const base::Context& ctx) const;
  base::Result<> DeleteSyncFolder(const base::Context& ctx, int64_t id) const;
  base::Result<> DeleteSyncFolderByName(const base::Context& ctx,
                                        const std::string& directory) const;
  // Two names for the same deletion of every folder.
  base::Result<> ClearAllSyncDirectories(const base::Context& ctx) const;
  base::Result<> ClearSyncFolders(const base::Context& ctx) const;
};

}  // namespace brendolax::db
