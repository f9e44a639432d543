// One walk of a watched folder for media files changed since a point in time: which
// files count, how each becomes a local media item, their order, and the pairing of
// live photos.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/base/log.h"
#include "core/base/time.h"
#include "core/platform/records.h"

namespace brendolax::platform {

struct FolderWalk {
  // Sorted by DateAdded as text, live photos paired.
  std::vector<LocalMediaItem> items;
  // Folders below the folder that could not be listed, each logged: what they hold may
  // read later, so the walk saw less than the whole folder.
  size_t unlisted_folders = 0;
  // Files passed over, each logged, because they could not be read: a link whose target
  // is gone, a file deleted meanwhile. They will not read later.
  size_t skipped_files = 0;
  // Folders below `folder` passed over with their content, each logged, because their
  // names hold "cache": absolute and cleaned.
  std::vector<std::string> skipped_cache_folders;
};

// Every supported media file below `folder` whose most recent update is after `since`.
// Hidden files (names beginning with "." or "$~") are passed over, and so, with a
// warning, are entries that are no regular files (pipes, devices), links whose target is
// not a regular file inside `folder` (with every link resolved), and the folders below
// `folder` whose names hold "cache" in any case (other programs' caches). The path of
// `folder` itself is never looked at. Other directories are all entered, links to them
// never. Fails when the folder itself cannot be walked ("walk directory %s: %w").
base::Result<FolderWalk> ScanSupportedFilesWithPaginationAndSort(const base::Logger& logger,
                                                                 const std::string& folder,
                                                                 base::Time since);

}  // namespace brendolax::platform
