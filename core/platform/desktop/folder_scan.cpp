// The desktop's scans of its sync directories: the incremental scan of every directory
// since its own last scan, and the two steps of a full rescan of one.
#include <optional>

#include "core/base/format.h"
#include "core/base/unicode.h"
#include "core/platform/desktop/desktop_platform.h"
#include "core/platform/desktop/folder_walk.h"
#include "core/platform/desktop/watched_root.h"
#include "platform.pb.h"

namespace brendolax::platform {

namespace {

// Where a folder that was never scanned begins.
const base::Time kEpoch = base::Time::FromUnix(0);

bool IsUtf8(std::string_view text) { return base::ValidUtf8(text).size() == text.size(); }

}  // namespace

base::Result<SyncDirectory> DesktopPlatform::FindSyncDirectory(const std::string& folder) const {
  for (const SyncDirectory& directory : Directories()) {
    if (directory.Path == folder) return directory;
  }
  return base::Errorf("sync folder not found: %s", folder);
}

base::Result<ScanReport> DesktopPlatform::ScanForNewItems(const base::Context& ctx, base::Time,
                                                          const ScanCallback& callback) {
  std::optional<base::Error> unwalked;
  ScanReport report;
  for (const SyncDirectory& directory : Directories()) {
    logger_.Info("scanning directory", "directory", directory.Path);
    if (std::optional<base::Error> ended = ctx.Err()) return *ended;
    const base::Time since = directory.LastScan.value_or(kEpoch);
    // Taken before the walk: a file that changes while it runs is listed again next time.
    const base::Time start = base::Time::Now().UTC();
    const base::Result<> stands = WatchedFolderStands(directory);
    base::Result<FolderWalk> walk =
        ScanSupportedFilesWithPaginationAndSort(logger_, directory.Path, since);
    if (!walk) {
      // One folder that cannot be read (a drive that is not mounted) must not keep the
      // others from being backed up.
      if (!unwalked) unwalked = std::move(walk).error();
      continue;
    }
    logger_.Debug(base::Sprintf("found %d items in %s", walk->items.size(), directory.Path));
    for (const platform::LocalMediaItem& item : walk->items) {
      if (std::optional<base::Error> ended = ctx.Err()) return *ended;
      if (base::Result<> taken = callback(ctx, item); !taken) {
        return base::Errorf("import %s: %w", item.LocalReference, taken.error());
      }
    }
    report.skipped_entries += walk->unlisted_folders + walk->skipped_files;
    for (std::string& folder : walk->skipped_cache_folders) {
      report.skipped_cache_folders.push_back(std::move(folder));
    }
    if (walk->unlisted_folders > 0) {
      logger_.Warn("keeping the last scan of a directory with unlisted folders", "directory",
                   directory.Path, "unlisted", walk->unlisted_folders);
      continue;
    }
    // The mount point of a drive that is not mounted: its files, older than this scan,
    // must still be found once the drive is back.
    if (!stands) {
      logger_.Warn("keeping the last scan of a watched folder that is not available", "directory",
                   directory.Path, "err", stands.error());
      continue;
    }
    if (base::Result<> recorded = RecordDevice(ctx, directory); !recorded) {
      return base::Errorf("set directory device for %s: %w", directory.Path, recorded.error());
    }
    if (SetDirectoryLastScan) {
      if (base::Result<> recorded = SetDirectoryLastScan(ctx, directory.ID, start); !recorded) {
        return base::Errorf("set directory scan cursor for %s: %w", directory.Path,
                            recorded.error());
      }
    }
    MoveLastScan(directory, start);
  }
  if (unwalked) return *unwalked;
  return report;
}

base::Result<std::string> DesktopPlatform::RescanFolder(const std::string& folder) {
  const SyncDirectory directory = BX_TRY(FindSyncDirectory(folder));
  const base::Time start = base::Time::Now().UTC();
  base::Result<FolderWalk> walk = ScanSupportedFilesWithPaginationAndSort(logger_, folder, kEpoch);
  if (!walk) return base::Errorf("rescan folder %s: %w", folder, walk.error());
  ::platform::LocalMediaItems page;
  const base::Time next = walk->unlisted_folders > 0 ? directory.LastScan.value_or(kEpoch) : start;
  page.set_next_cursor(next.FormatRFC3339());
  for (const platform::LocalMediaItem& item : walk->items) {
    // The page's texts must be UTF-8, or the whole page could not be read back.
    if (!IsUtf8(item.LocalReference) || !IsUtf8(item.Collection)) {
      logger_.Error("leaving out a file whose path is not UTF-8", "path", item.LocalReference);
      continue;
    }
    ::platform::LocalMediaItemData* data = page.add_items();
    data->set_uri(item.LocalReference);
    data->set_name(item.Name);
    data->set_timestamp(item.DateAdded);
    if (!item.Collection.empty()) data->add_collections(item.Collection);
    data->set_type(static_cast<::platform::LocalMediaItemType>(item.Type));
  }
  page.set_count(page.items_size());
  std::string encoded;
  if (!page.SerializeToString(&encoded)) return base::Error("failed to encode local media items");
  return encoded;
}

base::Result<> DesktopPlatform::CommitFolderRescan(const std::string& folder,
                                                   const std::string& cursor) {
  const base::Result<base::Time> at = base::Time::ParseRFC3339(cursor);
  if (!at) return base::Errorf("parse rescan cursor for %s: %w", folder, at.error());
  const SyncDirectory directory = BX_TRY(FindSyncDirectory(folder));
  if (SetDirectoryLastScan) {
    if (base::Result<> recorded =
            SetDirectoryLastScan(base::Context::Background(), directory.ID, *at);
        !recorded) {
      return base::Errorf("set rescan cursor for %s: %w", folder, recorded.error());
    }
  }
  MoveLastScan(directory, *at);
  return base::Ok();
}

}  // namespace brendolax::platform
