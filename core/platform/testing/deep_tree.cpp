/*
 * Builds and removes a chain of folders whose full path is too long for the system. Both
 * directions work from an open parent descriptor and one short name at a time.
 */
#include "core/platform/testing/deep_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace brendolax::platform::testing {

namespace {

// Each level adds 251 characters with its slash, so a PATH_MAX of 4096 is passed after about 17
// levels.
const std::string kLink(250, 'd');

// A name that does not open as a folder is unlinked; O_NOFOLLOW makes that true of symbolic links
// too. Names are gathered first, so deleting does not disturb the listing.
void RemoveBelow(int parent, const char* name) {
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    unlinkat(parent, name, 0);
    return;
  }
  DIR* dir = fdopendir(fd);
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir)) {
    const std::string child = e->d_name;
    if (child != "." && child != "..") names.push_back(child);
  }
  for (const std::string& child : names) RemoveBelow(dirfd(dir), child.c_str());
  closedir(dir);
  unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

DeepTree::DeepTree(const std::string& parent, const std::string& file_name) : parent_(parent) {
  int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string path = parent;
  while (fd >= 0 && path.size() < PATH_MAX) {
    mkdirat(fd, kLink.c_str(), 0755);
    const int child = openat(fd, kLink.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = child;
    path += "/" + kLink;
  }
  unreachable_ = path;
  if (fd >= 0) {
    close(openat(fd, file_name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    close(fd);
  }
}

DeepTree::~DeepTree() {
  const int fd = open(parent_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  RemoveBelow(fd, kLink.c_str());
  close(fd);
}

}  // namespace brendolax::platform::testing
