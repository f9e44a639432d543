/*
 * Passes each folder operation to the repository and logs a failure at ERROR with a line of its
 * own before handing the result on unchanged. Operations without a value go through Logged, while
 * those returning a folder, a flag or a list log in place, since Logged takes only an empty
 * result. The class keeps no folder state, so each call reads or writes the repository anew.
 */
#include "core/intake/sync_folders.h"

namespace brendolax::intake {

// Returns the result it was given, so a call can be wrapped in place and its failure still reaches
// the caller or BX_TRY.
base::Result<> SyncFolders::Logged(base::Result<> result, std::string_view line) {
  if (!result) logger_.Error(line, "err", result.error());
  return result;
}

base::Result<db::SyncFolder> SyncFolders::AddSyncDirectory(const base::Context& ctx,
                                                           const std::string& path) {
  auto folder = repo_->AddSyncDirectory(ctx, path, true);
  if (!folder)
    logger_.Error("Error trying to add new directory", "err", folder.error(), "path", path);
  return folder;
}

base::Result<bool> SyncFolders::RemoveSyncDirectory(const base::Context& ctx,
                                                    const std::string& path) {
  auto removed = repo_->RemoveSyncDirectory(ctx, path);
  // Tests whether the call failed, not the flag inside: a result holding false means no folder had
  // this path and is not logged.
  if (!removed) {
    logger_.Error("Error trying to remove sync directory", "err", removed.error(), "path", path);
  }
  return removed;
}

base::Result<> SyncFolders::UpdateSyncDirectoryLastScan(const base::Context& ctx, int64_t id,
                                                        base::Time at) {
  return Logged(repo_->SetSyncDirectoryLastScan(ctx, id, at), "Error trying to update last scan");
}

base::Result<> SyncFolders::UpdateSyncDirectory(const base::Context& ctx,
                                                const db::SyncFolder& folder) {
  BX_TRY(
      Logged(repo_->SetSyncDirectoryCounts(ctx, folder.id, folder.image_count, folder.video_count,
                                           folder.live_photo_count, folder.ignored_count),
             "Error trying to update counts"));
  // Without a scan time the write is skipped, so the stored time is kept, not cleared.
  if (folder.last_scan) {
    BX_TRY(Logged(repo_->SetSyncDirectoryLastScan(ctx, folder.id, *folder.last_scan),
                  "Error trying to update last scan"));
  }
  // Written last, so a new status is stored only once the counts and any scan time were.
  return Logged(repo_->SetSyncDirectoryStatus(ctx, folder.id, folder.status),
                "Error trying to update dir status");
}

base::Result<std::vector<db::SyncFolder>> SyncFolders::GetSyncDirectories(
    const base::Context& ctx) {
  auto folders = repo_->GetSyncDirectories(ctx);
  if (!folders) logger_.Error("Error retrieving the synced dirs", "err", folders.error());
  return folders;
}

void SyncFolders::DeleteSyncDirectory(const base::Context& ctx, int64_t id) {
  (void)Logged(repo_->DeleteSyncDirectory(ctx, id), "Error trying to delete dir");
}

std::string SyncFolders::GetFilenameByMediaId(const base::Context& ctx, int64_t id) {
  const std::optional<db::Medium> medium = repo_->FindMediaById(ctx, id);
  // An empty name can also come from a medium stored without one, so it does not prove that the id
  // is missing.
  return medium ? medium->file_name : std::string();
}

}  // namespace brendolax::intake
