// Archives kept open for the run. A Takeout archive holds tens of thousands of members,
// and reading them one after another must not open the archive and read its whole
// directory for each.
//
// A reader borrows an archive for itself, so that readers on other threads decompress
// at once, each from an archive of its own; a returned archive waits for the next
// reader of the same file. The file at the path is checked on every borrow: a changed
// file (another inode, size or modification time) is opened anew. At most
// kIdleZipArchives wait, the least recently returned going first.
#pragma once

#include <memory>
#include <string>

#include "core/base/error.h"
#include "core/platform/readers/zip_archive.h"

namespace brendolax::platform {

inline constexpr size_t kIdleZipArchives = 8;

// An archive of the file at `path` (cleaned) for the caller alone; it goes back to the
// waiting ones when the last holder lets go.
base::Result<std::shared_ptr<ZipArchive>> BorrowZipArchive(const std::string& path);

// Closes every waiting archive (the end of an import); borrowed ones are closed when
// their holders let go.
void CloseIdleZipArchives();

}  // namespace brendolax::platform
