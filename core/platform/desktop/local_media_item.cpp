// The desktop's description of one file as a local media item.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/base/format.h"
#include "core/platform/desktop/collection.h"
#include "core/platform/desktop/desktop_platform.h"
#include "core/platform/desktop/watched_root.h"
#include "core/platform/list_text.h"
#include "core/platform/local_media_gone.h"
#include "core/platform/media_type.h"
#include "core/platform/paths.h"
#include "core/platform/readers/zip_path.h"
#include "core/utils/path_error.h"
#include "core/utils/time/file_times.h"

namespace brendolax::platform {

namespace {

// The watched folder that holds the file, if one does.
std::optional<SyncDirectory> WatchedFolderOf(const std::string& cleaned,
                                             const std::vector<SyncDirectory>& directories) {
  for (const SyncDirectory& directory : directories) {
    if (PathIsInsideDirectory(cleaned, utils::CleanPath(directory.Path))) return directory;
  }
  return std::nullopt;
}

base::Result<> FolderLists(const std::string& folder) {
  DIR* opened = ::opendir(folder.c_str());
  if (opened == nullptr) return utils::PathError("open", folder, errno);
  ::closedir(opened);
  return base::Ok();
}

// Why a missing file is not known to be gone, when it is not: the watched folder that holds
// it is not there as it was, or, outside every watched folder, the file's own folder (the
// archive's, for a member of one) cannot be read.
base::Result<> MissingFileIsGone(const base::Error& missing, const std::string& cleaned,
                                 const std::vector<SyncDirectory>& directories) {
  if (const std::optional<SyncDirectory> watched = WatchedFolderOf(cleaned, directories)) {
    const base::Result<> stands = WatchedFolderStands(*watched);
    if (stands) return base::Ok();
    return base::Error::WrapWithDetail(
        base::Sprintf("%s, and its watched folder %s is not available: %s", missing.Message(),
                      watched->Path, stands.error().Message()),
        stands.error(), WatchedFolderUnavailable{watched->Path, stands.error().Message()});
  }
  std::string folder = DirectoryOf(cleaned);
  if (const size_t archive = cleaned.find(".zip/"); archive != std::string::npos) {
    folder = DirectoryOf(cleaned.substr(0, archive + 4));
  }
  if (base::Result<> lists = FolderLists(folder); !lists) {
    return base::Errorf("%s, and its folder %s cannot be read: %w", missing.Message(), folder,
                        lists.error());
  }
  return base::Ok();
}

}  // namespace

base::Result<platform::LocalMediaItem> DesktopPlatform::LocalMediaItem(
    const std::string& reference) {
  platform::LocalMediaItem item;
  item.LocalReference = reference;
  item.Type = MediaType(reference);
  item.Name = BaseName(reference);
  // A member of an archive has no file of its own to examine.
  if (IsZipMemberPath(reference)) return item;

  struct stat st {};
  if (stat(reference.c_str(), &st) != 0) {
    const int err = errno;
    base::Error failure = utils::PathError("stat", reference, err);
    if (err != ENOENT && err != ENOTDIR) return failure;
    BX_TRY(MissingFileIsGone(failure, utils::CleanPath(reference), Directories()));
    return base::Error::Wrap(failure.Message(), ErrLocalMediaGone());
  }
  // A pipe named like a photo would block whoever reads it.
  if (!S_ISREG(st.st_mode)) return base::Errorf("stat %s: not a regular file", reference);

  const std::vector<SyncDirectory> directories = Directories();
  logger_.Debug("looking for library directory", "uri", reference, "directories",
                ListText(directories));
  const std::string cleaned = utils::CleanPath(reference);
  for (const SyncDirectory& directory : directories) {
    if (!PathIsInsideDirectory(cleaned, utils::CleanPath(directory.Path))) continue;
    item.Collection = ExtractCollection(reference, directory.Path);
    logger_.Debug("found library directory", "uri", reference, "directory", directory.String(),
                  "collection", item.Collection);
    break;
  }

  if (auto oldest = utils::OldestTime(reference)) item.DateAdded = oldest->UTC().FormatRFC3339(0);
  item.Size = st.st_size;
  return item;
}

}  // namespace brendolax::platform
