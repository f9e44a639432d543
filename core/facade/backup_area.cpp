/*
 * Carries the facade's backup and intake operations, handing each one to the service that does the
 * work. Queueing goes through the private Queue to the upload service, local media go to the
 * intake, and the stored folders are kept by intake_.folders(). Queueing, taking in media and the
 * folder list for the host run inside guard_, while the plain folder calls forward directly. The
 * area caches nothing, and of the results it reshapes just that folder list.
 */
#include "core/facade/backup_area.h"

#include <string>

#include "core/utils/run/timing.h"

namespace brendolax::facade {

// Shared by the single and the bulk call, so both queue by the same rules. It runs under the
// background context, so a caller has no context of its own to cancel it with.
base::Result<> BackupArea::Queue(int64_t id) {
  return components_.uploads().AddUpload(base::Context::Background(), id, components_.hub());
}

base::Result<> BackupArea::AddToBackup(int64_t id) {
  components_.logger().Debug("called AddToBackup", "id", id);
  return guard_.GuardedTimed("AddToBackup", [&] { return Queue(id); });
}

base::Result<> BackupArea::AddToBackupBulk(const IDList& ids) {
  std::string listed;
  // Joins the ids for the log line only: 4, 7 and 9 become "4,7,9", with no comma at index 0. The
  // string is built whatever level the logger keeps.
  for (int64_t i = 0; i < ids.Size(); ++i) listed += (i ? "," : "") + std::to_string(ids.Get(i));
  components_.logger().Debug("called AddToBackupBulk", "idList", listed);
  return guard_.GuardedTimed("AddToBackupBulk", [&]() -> base::Result<> {
    // BX_TRY leaves the lambda at the first error, so later ids are not tried and nothing is
    // rolled back. With 5, 6, 999, 8 and no medium 999, 5 and 6 are queued and 8 is untouched. An
    // empty list skips the loop and succeeds.
    for (int64_t i = 0; i < ids.Size(); ++i) BX_TRY(Queue(ids.Get(i)));
    return base::Ok();
  });
}

base::Result<SyncDirectoryList> BackupArea::GetMediaSourceSyncDirectories(
    const base::Context& ctx) {
  components_.logger().Debug("called GetMediaSourceSyncDirectories");
  // The lambda's return type is spelled out because one path returns an error and the other a
  // list, and deduction would need a single type.
  return guard_.GuardedTimed(
      "GetMediaSourceSyncDirectories", [&]() -> base::Result<SyncDirectoryList> {
        auto folders = components_.repo()->GetSyncDirectories(ctx);
        if (!folders) {
          components_.logger().Error("error trying to get dirs", "err", folders.error());
          return folders.error();
        }
        std::vector<SyncDirectory> dirs;
        dirs.reserve(folders->size());
        for (const db::SyncFolder& f : *folders) {
          // Three fields of the stored folder go out; its last scan time stays behind, so use
          // GetSyncDirectories for the full record. With no folder stored the list is empty, not
          // an error.
          dirs.push_back({.id = f.id, .name = f.directory, .enabled = f.enabled});
        }
        return SyncDirectoryList(std::move(dirs));
      });
}

base::Result<> BackupArea::SetMediaSourceSyncDirectoryEnabled(const base::Context& ctx, int64_t id,
                                                              bool enabled) {
  components_.logger().Debug("called SetMediaSourceSyncDirectoryEnabled", "id", id, "enabled",
                             enabled);
  return utils::MeasureDurationE(components_.logger(), "SetMediaSourceSyncDirectoryEnabled",
                                 [&] { return intake_.sources().SetEnabled(ctx, id, enabled); });
}

base::Result<> BackupArea::AddLocalMediaItem(const base::Context& ctx,
                                             const std::string& local_reference,
                                             const std::string& date_time, int64_t media_type,
                                             const std::string& collection) {
  return guard_.Guarded([&] {
    return intake_.intake().AddLocalMediaItem(ctx, local_reference, date_time, media_type,
                                              collection);
  });
}

base::Result<> BackupArea::AddLocalMediaItemWithFileName(
    const base::Context& ctx, const std::string& local_reference, const std::string& file_name,
    const std::string& date_time, int64_t media_type, const std::string& collection) {
  return guard_.Guarded([&] {
    return intake_.intake().AddLocalMediaItemWithFileName(ctx, local_reference, file_name,
                                                          date_time, media_type, collection);
  });
}

base::Result<> BackupArea::AddLocalMediaItemToBackup(const base::Context& ctx,
                                                     const std::string& local_reference,
                                                     const std::string& date_time,
                                                     int64_t media_type,
                                                     const std::string& collection) {
  return guard_.Guarded([&] {
    return intake_.intake().AddLocalMediaItemToBackup(ctx, local_reference, date_time, media_type,
                                                      collection);
  });
}

base::Result<db::SyncFolder> BackupArea::AddSyncDirectory(const base::Context& ctx,
                                                          const std::string& path) {
  return intake_.folders().AddSyncDirectory(ctx, path);
}

base::Result<bool> BackupArea::RemoveSyncDirectory(const base::Context& ctx,
                                                   const std::string& path) {
  return intake_.folders().RemoveSyncDirectory(ctx, path);
}

base::Result<> BackupArea::UpdateSyncDirectoryLastScan(const base::Context& ctx, int64_t id,
                                                       base::Time at) {
  return intake_.folders().UpdateSyncDirectoryLastScan(ctx, id, at);
}

base::Result<> BackupArea::UpdateSyncDirectory(const base::Context& ctx,
                                               const db::SyncFolder& folder) {
  return intake_.folders().UpdateSyncDirectory(ctx, folder);
}

base::Result<std::vector<db::SyncFolder>> BackupArea::GetSyncDirectories(const base::Context& ctx) {
  return intake_.folders().GetSyncDirectories(ctx);
}

// Returns nothing, so a caller that needs the outcome has to read the folders again.
void BackupArea::DeleteSyncDirectory(const base::Context& ctx, int64_t id) {
  intake_.folders().DeleteSyncDirectory(ctx, id);
}

std::string BackupArea::GetFilenameByMediaId(const base::Context& ctx, int64_t id) {
  return intake_.folders().GetFilenameByMediaId(ctx, id);
}

void BackupArea::StartFirstSync(const base::Context& ctx) {
  components_.logger().Debug("called StartFirstSync");
  // The first sync handles a rejected login itself, so only the crash handler's own
  // recovery is armed.
  components_.crash_handler().Protect([&] { intake_.first_sync().Run(ctx); });
}

// With no error to return, a refused value shows only in the log and in the type staying as it
// was: after "wifi", "satellite" leaves "wifi" in force.
void BackupArea::SetConnectionType(const std::string& type) {
  guard_.Guarded([&] { intake_.connections().SetConnectionType(type); });
}

}  // namespace brendolax::facade
