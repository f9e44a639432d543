// Our own directory walk: depth first, the entries of each directory in byte order of
// their names, symbolic links never followed (a link is visited like a file, whatever
// it points to). One directory is open at a time, however deep the tree.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/error.h"

namespace brendolax::platform {

struct DirectoryEntry {
  std::string name;
  bool is_directory = false;  // a real directory, not a link to one
  // The entry's own status (a link's, not its target's), when the listing was asked for
  // it and could read it.
  std::optional<struct statx> status;
};

// Whether the status of the entry at `path` (the directory's path, "/" and its name) is
// to be read while its directory is listed.
using ExamineEntry = std::function<bool(const std::string& path)>;

// The entries of the directory at `path`, "." and ".." left out, in byte order of their
// names. A directory that cannot be opened or read to its end fails. The entries that are
// no directories and that `examine` takes get their status (the basic fields and the
// birth time, links not followed), read relative to the open directory: cheaper than a
// lookup of each whole path.
base::Result<std::vector<DirectoryEntry>> ListDirectory(const std::string& path,
                                                        const ExamineEntry& examine = {});

struct WalkVisitor {
  // Every entry that is not a directory, the root too when it is none, with its status
  // when `examine` asked for it and it could be read (else null). An error ends the walk
  // and is what the walk returns.
  std::function<base::Result<>(const std::string& path, const struct statx* status)> file;
  // An entry that cannot be examined or listed. The walk goes on with the next entry,
  // but for the root, whose failure ends the walk with that error.
  std::function<void(const std::string& path, const base::Error& error)> failed;
  // Optional: the files whose status is read as their directory is listed.
  ExamineEntry examine;
  // Optional: whether a directory below the root is entered; one it refuses is passed
  // over with everything in it.
  std::function<bool(const std::string& path)> enter;
};

// Walks the tree at `root` (the root itself first). Paths are `root` and the names
// below it joined with "/". Fails when the root itself cannot be examined or listed,
// or with the first error of `visitor.file`.
base::Result<> WalkDirectory(const std::string& root, const WalkVisitor& visitor);

}  // namespace brendolax::platform
