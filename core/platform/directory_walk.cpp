#include "core/platform/directory_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "core/utils/path_error.h"

namespace brendolax::platform {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The folder's path and "/", to which each name of the folder is appended in turn: one
// buffer for all the entries of a folder.
std::string FolderPrefix(const std::string& folder) {
  return folder.ends_with('/') ? folder : folder + "/";
}

// The entries are listed before any is visited, and the directory closed, so that a
// deep tree holds one open directory at a time.
base::Result<> WalkEntries(const std::string& folder, const std::vector<DirectoryEntry>& entries,
                           const WalkVisitor& visitor) {
  std::string path = FolderPrefix(folder);
  const size_t prefix = path.size();
  for (const DirectoryEntry& entry : entries) {
    path.resize(prefix);
    path += entry.name;
    if (!entry.is_directory) {
      BX_TRY(visitor.file(path, entry.status ? &*entry.status : nullptr));
      continue;
    }
    base::Result<std::vector<DirectoryEntry>> children = ListDirectory(path, visitor.examine);
    if (!children) {
      visitor.failed(path, children.error());
      continue;
    }
    BX_TRY(WalkEntries(path, *children, visitor));
  }
  return base::Ok();
}

}  // namespace

base::Result<std::vector<DirectoryEntry>> ListDirectory(const std::string& path,
                                                        const ExamineEntry& examine) {
  // O_NOFOLLOW: a directory swapped for a link after it was listed is not entered.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return utils::PathError("open", path, errno);
  const std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    const int err = errno;
    close(fd);
    return utils::PathError("open", path, err);
  }
  // Names first: an entry with room for its status is too large to be sorted about.
  struct Name {
    std::string name;
    bool is_directory;
  };
  std::vector<Name> names;
  for (;;) {
    errno = 0;
    const dirent* e = readdir(dir.get());
    if (!e) {
      if (errno != 0) return utils::PathError("readdirent", path, errno);
      break;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    bool is_directory = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      // An entry that is gone by now is simply no longer there.
      if (fstatat(dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      is_directory = S_ISDIR(st.st_mode);
    }
    names.push_back({std::string(name), is_directory});
  }
  // std::string compares as unsigned bytes: the byte order of the names.
  std::sort(names.begin(), names.end(),
            [](const Name& a, const Name& b) { return a.name < b.name; });
  std::vector<DirectoryEntry> entries;
  entries.reserve(names.size());
  std::string entry_path = FolderPrefix(path);
  const size_t prefix = entry_path.size();
  for (Name& name : names) {
    DirectoryEntry& entry =
        entries.emplace_back(DirectoryEntry{std::move(name.name), name.is_directory});
    if (entry.is_directory || !examine) continue;
    entry_path.resize(prefix);
    entry_path += entry.name;
    if (!examine(entry_path)) continue;
    // An entry whose status cannot be read now is left to its visitor, which can tell
    // why.
    struct statx status;
    if (statx(dirfd(dir.get()), entry.name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
              STATX_BASIC_STATS | STATX_BTIME, &status) == 0) {
      entry.status = status;
    }
  }
  return entries;
}

base::Result<> WalkDirectory(const std::string& root, const WalkVisitor& visitor) {
  struct stat st {};
  if (lstat(root.c_str(), &st) != 0) {
    const base::Error error = utils::PathError("lstat", root, errno);
    visitor.failed(root, error);
    return error;
  }
  if (!S_ISDIR(st.st_mode)) return visitor.file(root, nullptr);
  base::Result<std::vector<DirectoryEntry>> entries = ListDirectory(root, visitor.examine);
  if (!entries) {
    visitor.failed(root, entries.error());
    return entries.error();
  }
  return WalkEntries(root, *entries, visitor);
}

}  // namespace brendolax::platform
