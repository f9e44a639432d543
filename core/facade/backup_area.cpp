#include "core/facade/backup_area.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "core/app/grid_reload.h"
#include "core/base/format.h"
#include "core/utils/timing.h"

namespace brendolax::facade {

base::Result<> BackupArea::Queue(int64_t id) {
  return core_.uploads().AddUpload(base::Context::Background(), id, core_.hub());
}

base::Result<> BackupArea::AddToBackup(int64_t id) {
  core_.logger().Debug("called AddToBackup", "id", id);
  return core_.GuardedTimed("AddToBackup", [&] { return Queue(id); });
}

base::Result<> BackupArea::AddToBackupBulk(const IDList& ids) {
  std::string listed;
  for (int64_t i = 0; i < ids.Size(); ++i) listed += (i ? "," : "") + std::to_string(ids.Get(i));
  core_.logger().Debug("called AddToBackupBulk", "idList", listed);
  return core_.GuardedTimed("AddToBackupBulk", [&]() -> base::Result<> {
    for (int64_t i = 0; i < ids.Size(); ++i) BX_TRY(Queue(ids.Get(i)));
    return base::Ok();
  });
}

base::Result<SyncDirectoryList> BackupArea::GetMediaSourceSyncDirectories(
    const base::Context& ctx) {
  core_.logger().Debug("called GetMediaSourceSyncDirectories");
  return core_.GuardedTimed(
      "GetMediaSourceSyncDirectories", [&]() -> base::Result<SyncDirectoryList> {
        auto folders = core_.repo()->GetSyncDirectories(ctx);
        if (!folders) {
          core_.logger().Error("error trying to get dirs", "err", folders.error());
          return folders.error();
        }
        std::vector<SyncDirectory> dirs;
        dirs.reserve(folders->size());
        for (const db::SyncFolder& f : *folders) {
          dirs.push_back({.id = f.id, .name = f.directory, .enabled = f.enabled});
        }
        return SyncDirectoryList(std::move(dirs));
      });
}

base::Result<> BackupArea::SetMediaSourceSyncDirectoryEnabled(const base::Context& ctx, int64_t id,
                                                              bool enabled) {
  core_.logger().Debug("called SetMediaSourceSyncDirectoryEnabled", "id", id, "enabled", enabled);
  return utils::MeasureDurationE(
      core_.logger(), "SetMediaSourceSyncDirectoryEnabled", [&]() -> base::Result<> {
        auto folder = core_.repo()->GetSyncDirectory(ctx, id);
        if (!folder) {
          core_.logger().Error("Error trying to get dir", "err", folder.error());
          return folder.error();
        }
        if (auto set = core_.repo()->SetSyncDirectoryEnabled(ctx, id, enabled); !set) {
          return base::Errorf("set media source %q enabled=%t: %w", folder->directory, enabled,
                              set.error());
        }
        intake_.InvalidateAllowedBuckets();
        if (enabled) {
          BX_TRY(intake_.RescanFolder(ctx, folder->directory));
        } else {
          core_.StopSync();
          auto deleted = core_.repo()->DeleteNotImportedByCollection(ctx, folder->directory);
          if (!deleted) {
            core_.logger().Error(
                "failed to delete not imported items in bucket: " + folder->directory, "err",
                deleted.error());
            return deleted.error();
          }
          core_.logger().Debug("deleted not imported items of disabled folder", "cnt", *deleted);
        }
        intake_.UpdateSyncViewModelFromState();
        app::TriggerGridReload(core_);
        return base::Ok();
      });
}

bool BackupArea::WaitForCacheItems(const base::Context& ctx) {
  struct Signal {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
  };
  auto signal = std::make_shared<Signal>();
  const bool started = core_.tasks().Go([this, signal](const base::Context&) {
    core_.logger().Debug("waiting for cacheItems to finish");
    core_.WaitForCacheRequests();
    std::lock_guard lock(signal->mu);
    signal->done = true;
    signal->cv.notify_all();
  });
  if (!started) return false;
  const auto wake = ctx.OnDone([signal] {
    std::lock_guard lock(signal->mu);
    signal->cv.notify_all();
  });
  std::unique_lock lock(signal->mu);
  signal->cv.wait(lock, [&] { return signal->done || ctx.Done(); });
  return signal->done;
}

}  // namespace brendolax::facade
