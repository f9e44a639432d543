// The watched folders: one row per folder with its status, last scan and counts.
#include "core/db/repo/repo_sync_folders.h"

#include "core/base/format.h"

namespace brendolax::db {

namespace {

// Reports an update of a folder that is not there: the update changes nothing, the read
// that follows it fails with ErrNoRows().
base::Result<> ReadBack(const base::Context& ctx, const Db& q, int64_t id) {
  // The row itself is dropped, only a failure is passed on. The callers still hold the writer
  // lock, so no other writer of this repository can remove the folder between their update and
  // this read.
  BX_TRY(q.GetSyncFolder(ctx, id));
  return base::Ok();
}

}  // namespace

// Pure virtual in the header, yet it needs a body, because the destructor of a derived class calls
// it.
RepoSyncFolders::~RepoSyncFolders() = default;

base::Result<SyncFolder> RepoSyncFolders::AddSyncDirectory(const base::Context& ctx,
                                                           std::string_view directory,
                                                           bool enabled) {
  return Write<&Db::InsertSyncFolder>(ctx, InsertSyncFolderParams{std::string(directory), enabled});
}

base::Result<std::vector<SyncFolder>> RepoSyncFolders::GetSyncDirectories(
    const base::Context& ctx) {
  return Read<&Db::GetSyncFolders>(ctx);
}

base::Result<SyncFolder> RepoSyncFolders::GetSyncDirectory(const base::Context& ctx, int64_t id) {
  return Read<&Db::GetSyncFolder>(ctx, id);
}

// The text is passed on as given, without tidying the path: "/p/Photos/" does not find a folder
// stored as "/p/Photos".
base::Result<SyncFolder> RepoSyncFolders::GetSyncDirectoryByName(const base::Context& ctx,
                                                                 std::string_view directory) {
  return Read<&Db::GetSyncFolderByName>(ctx, std::string(directory));
}

base::Result<> RepoSyncFolders::SetSyncDirectoryStatus(const base::Context& ctx, int64_t id,
                                                       std::string_view status) {
  // Held until the return, so that it covers the read-back as well as the update.
  auto lock = WriteLock();
  if (auto updated =
          q_.UpdateSyncFolderStatus(ctx, UpdateSyncFolderStatusParams{std::string(status), id});
      !updated) {
    return base::Errorf("error updating sync directory status: %w", updated.error());
  }
  return ReadBack(ctx, q_, id);
}

base::Result<> RepoSyncFolders::SetSyncDirectoryLastScan(const base::Context& ctx, int64_t id,
                                                         const base::Time& last_scan) {
  auto lock = WriteLock();
  if (auto updated =
          q_.UpdateSyncFolderLastScan(ctx, UpdateSyncFolderLastScanParams{last_scan, id});
      !updated) {
    return base::Errorf("error updating sync directory last-scan: %w", updated.error());
  }
  return ReadBack(ctx, q_, id);
}

base::Result<> RepoSyncFolders::SetSyncDirectoryCounts(const base::Context& ctx, int64_t id,
                                                       int64_t images, int64_t videos,
                                                       int64_t live_photos, int64_t ignored) {
  auto lock = WriteLock();
  // The values are matched by position, the four counts first and the id last. All are int64_t, so
  // a swapped pair would still compile.
  if (auto updated = q_.UpdateSyncFolderCounts(
          ctx, UpdateSyncFolderCountsParams{images, videos, live_photos, ignored, id});
      !updated) {
    return base::Errorf("error updating sync directory counts %d: %w", id, updated.error());
  }
  return ReadBack(ctx, q_, id);
}

// Unlike the three setters above, this one does not read the folder back, so an id no folder has
// counts as success.
base::Result<> RepoSyncFolders::SetSyncDirectoryEnabled(const base::Context& ctx, int64_t id,
                                                        bool enabled) {
  auto lock = WriteLock();
  if (auto updated = q_.UpdateSyncFolderEnabled(ctx, UpdateSyncFolderEnabledParams{enabled, id});
      !updated) {
    return base::Errorf("error updating sync directory enabled: %w", updated.error());
  }
  return base::Ok();
}

// Clears the scan time alone; status, counts and the enabled flag stay as they were.
base::Result<> RepoSyncFolders::ResetSyncFoldersLastScan(const base::Context& ctx) {
  return Write<&Db::ResetLastScan>(ctx);
}

base::Result<bool> RepoSyncFolders::RemoveSyncDirectory(const base::Context& ctx,
                                                        std::string_view directory) {
  const std::string text(directory);
  // Under the one writer lock, so that the row looked up is the row deleted.
  auto lock = WriteLock();
  // The lookup is what answers whether there was a folder, since the outcome of the delete is used
  // only for its error.
  auto stored = q_.GetSyncFolderByName(ctx, text);
  if (!stored) {
    // A missing folder is an answer, not a failure; any other error of the lookup goes to the
    // caller.
    if (stored.error().Is(ErrNoRows())) return false;
    return stored.error();
  }
  BX_TRY(q_.DeleteSyncFolderByName(ctx, text));
  return true;
}

// By id there is no lookup first, so deleting a folder that is not there succeeds without saying
// so.
base::Result<> RepoSyncFolders::DeleteSyncDirectory(const base::Context& ctx, int64_t id) {
  return Write<&Db::DeleteSyncFolder>(ctx, id);
}

}  // namespace brendolax::db
