// Our own directory walk: depth first, the entries of each directory in byte order of
// their names, symbolic links never followed (a link is visited like a file, whatever
// it points to). One directory is open at a time, however deep the tree.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/base/error.h"

namespace brendolax::platform {

struct DirectoryEntry {
  std::string name;
  bool is_directory = false;  // a real directory, not a link to one
};

// The entries of the directory at `path`, "." and ".." left out, in byte order of their
// names. A directory that cannot be opened or read to its end fails.
base::Result<std::vector<DirectoryEntry>> ListDirectory(const std::string& path);

struct WalkVisitor {
  // Every entry that is not a directory, the root too when it is none. An error ends
  // the walk and is what the walk returns.
  std::function<base::Result<>(const std::string& path)> file;
  // An entry that cannot be examined or listed. The walk goes on with the next entry,
  // but for the root, whose failure ends the walk with that error.
  std::function<void(const std::string& path, const base::Error& error)> failed;
};

// Walks the tree at `root` (the root itself first). Paths are `root` and the names
// below it joined with "/". Fails when the root itself cannot be examined or listed,
// or with the first error of `visitor.file`.
base::Result<> WalkDirectory(const std::string& root, const WalkVisitor& visitor);

}  // namespace brendolax::platform
