// The desktop's description of one file as a local media item.
#include <sys/stat.h>

#include <cerrno>

#include "core/base/format.h"
#include "core/platform/desktop/collection.h"
#include "core/platform/desktop/desktop_platform.h"
#include "core/platform/list_text.h"
#include "core/platform/local_media_gone.h"
#include "core/platform/media_type.h"
#include "core/platform/paths.h"
#include "core/platform/readers/zip_path.h"
#include "core/utils/file_times.h"
#include "core/utils/path_error.h"

namespace brendolax::platform {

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
    if (err == ENOENT || err == ENOTDIR) {
      return base::Error::Wrap(failure.Message(), ErrLocalMediaGone());
    }
    return failure;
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
