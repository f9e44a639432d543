/*
 * Applies a media source's switch in a fixed order: the id is resolved to its directory, the
 * setting stored, the bucket list invalidated, then the media rescanned or deleted by that
 * directory. A step that fails returns at once, so the steps after it do not run.
 */
#include "core/intake/media_sources.h"

#include "core/base/format.h"

namespace brendolax::intake {

base::Result<> MediaSources::SetEnabled(const base::Context& ctx, int64_t id, bool enabled) {
  auto folder = repo_->GetSyncDirectory(ctx, id);
  if (!folder) {
    logger_.Error("Error trying to get dir", "err", folder.error());
    return folder.error();
  }
  if (auto set = repo_->SetSyncDirectoryEnabled(ctx, id, enabled); !set) {
    return base::Errorf("set media source %q enabled=%t: %w", folder->directory, enabled,
                        set.error());
  }
  // Comes after the store and before the rescan, so that a list worked out from here on follows
  // the new setting.
  buckets_.Invalidate();
  if (enabled) {
    BX_TRY(rescan_.Rescan(ctx, folder->directory));
  } else {
    runs_.StopSync();
    BX_TRY(DropNotUploaded(ctx, folder->directory));
  }
  report_.UpdateSyncViewModelFromState();
  runs_.ReloadGrid();
  return base::Ok();
}

base::Result<> MediaSources::DropNotUploaded(const base::Context& ctx,
                                             const std::string& directory) {
  auto deleted = repo_->DeleteNotImportedByCollection(ctx, directory);
  if (!deleted) {
    logger_.Error("failed to delete not imported items in bucket: " + directory, "err",
                  deleted.error());
    return deleted.error();
  }
  logger_.Debug("deleted not imported video due to disabled directory setting: " + directory, "cnt",
                *deleted);
  return base::Ok();
}

}  // namespace brendolax::intake
