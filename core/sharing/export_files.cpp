/*
 * Carries a download from absent to in place: ExportFilePresent decides whether it is needed, the
 * bytes go to PartPath, and CommitPart gives them the final name that later runs take as done.
 */
#include "core/sharing/export_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/format.h"
#include "core/cache/cache_files.h"
#include "core/utils/path_error.h"

namespace brendolax::sharing {

base::Result<> MakeExportDir(const std::string& path) {
  return cache::files::MakePrivateDirs(path);
}

base::Result<bool> ExportFilePresent(const std::string& path) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link at the path is refused even if it leads to a
  // regular file.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    return utils::PathError("stat", path, errno);
  }
  if (!S_ISREG(st.st_mode)) return base::Errorf("%s is not a regular file", path);
  return true;
}

std::string PartPath(const std::string& path) { return path + ".part"; }

base::Result<> CommitPart(const std::string& path) {
  const std::string part = PartPath(path);
  // The mode is set before the rename, so the file never stands under its final name with another
  // mode.
  if (::chmod(part.c_str(), kExportFileMode) != 0) return utils::PathError("chmod", part, errno);
  if (::rename(part.c_str(), path.c_str()) != 0) return utils::PathError("rename", part, errno);
  return base::Ok();
}

base::Result<Linked> LinkOnce(const std::string& source, const std::string& link) {
  if (::link(source.c_str(), link.c_str()) == 0) return Linked::kMade;
  if (errno != EEXIST) return utils::PathError("link", link, errno);
  struct stat existing {
  }, file{};
  // Equal device and inode mean one and the same file. If either query fails, the name counts as
  // taken.
  const bool same = ::lstat(link.c_str(), &existing) == 0 && ::stat(source.c_str(), &file) == 0 &&
                    existing.st_dev == file.st_dev && existing.st_ino == file.st_ino;
  return same ? Linked::kAlreadyThere : Linked::kNameTaken;
}

}  // namespace brendolax::sharing
