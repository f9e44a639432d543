#include "core/platform/directory_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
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

// A name read from a directory: an entry with room for its status is too large to be
// sorted about.
struct ListedName {
  std::string name;
  bool is_directory;
};

// The entries of the directory at `path` into `entries`, through `names`; both are
// emptied first and keep the room they had.
base::Result<> ReadDirectory(const std::string& path, const ExamineEntry& examine,
                             std::vector<ListedName>& names, std::vector<DirectoryEntry>& entries) {
  names.clear();
  entries.clear();
  // O_NOFOLLOW: a directory swapped for a link after it was listed is not entered.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return utils::PathError("open", path, errno);
  const std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    const int err = errno;
    close(fd);
    return utils::PathError("open", path, err);
  }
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
            [](const ListedName& a, const ListedName& b) { return a.name < b.name; });
  entries.reserve(names.size());
  std::string entry_path = FolderPrefix(path);
  const size_t prefix = entry_path.size();
  for (ListedName& name : names) {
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
  return base::Ok();
}

// The entries are listed before any is visited, and the directory closed, so that a
// deep tree holds one open directory at a time. Each depth keeps one list of entries
// for all its folders: a tree of many folders would otherwise take fresh memory for
// every one of them, and on a large tree the page faults cost more than the listing.
class TreeWalk {
 public:
  explicit TreeWalk(const WalkVisitor& visitor) : visitor_(visitor) {}

  // The entries of `folder`, at `depth` below the root; valid until the next listing at
  // that depth.
  base::Result<const std::vector<DirectoryEntry>*> List(const std::string& folder, size_t depth) {
    if (depth == levels_.size()) levels_.emplace_back();
    std::vector<DirectoryEntry>& entries = levels_[depth];
    BX_TRY(ReadDirectory(folder, visitor_.examine, names_, entries));
    return &entries;
  }

  base::Result<> Visit(const std::string& folder, const std::vector<DirectoryEntry>& entries,
                       size_t depth) {
    std::string path = FolderPrefix(folder);
    const size_t prefix = path.size();
    for (const DirectoryEntry& entry : entries) {
      path.resize(prefix);
      path += entry.name;
      if (!entry.is_directory) {
        BX_TRY(visitor_.file(path, entry.status ? &*entry.status : nullptr));
        continue;
      }
      if (visitor_.enter && !visitor_.enter(path)) continue;
      base::Result<const std::vector<DirectoryEntry>*> children = List(path, depth + 1);
      if (!children) {
        visitor_.failed(path, children.error());
        continue;
      }
      BX_TRY(Visit(path, **children, depth + 1));
    }
    return base::Ok();
  }

 private:
  const WalkVisitor& visitor_;
  // A deque: a new depth leaves the lists of the ones above where they are.
  std::deque<std::vector<DirectoryEntry>> levels_;
  std::vector<ListedName> names_;
};

}  // namespace

base::Result<std::vector<DirectoryEntry>> ListDirectory(const std::string& path,
                                                        const ExamineEntry& examine) {
  std::vector<ListedName> names;
  std::vector<DirectoryEntry> entries;
  BX_TRY(ReadDirectory(path, examine, names, entries));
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
  TreeWalk walk(visitor);
  base::Result<const std::vector<DirectoryEntry>*> entries = walk.List(root, 0);
  if (!entries) {
    visitor.failed(root, entries.error());
    return entries.error();
  }
  return walk.Visit(root, **entries, 0);
}

}  // namespace brendolax::platform
