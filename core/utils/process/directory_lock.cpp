/*
 * Takes a flock on an open descriptor of the folder and ties it to a move-only object. Acquire
 * opens and locks, a move hands the descriptor on, and the destructor closes it to give up the
 * claim. An object whose descriptor is -1 holds nothing.
 */
#include "core/utils/process/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/base/format.h"

namespace brendolax::utils {

base::Result<DirectoryLock> DirectoryLock::Acquire(const std::string& folder,
                                                   const base::Logger& logger) {
  // Close-on-exec, so that a tool the process runs never holds the claim beyond it.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return base::Errorf("failed to open %s: %s", folder, std::strerror(errno));
  // Owns the descriptor from here on, so the error return below closes it too.
  DirectoryLock lock(fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
  // Saved at once, since later calls may overwrite errno before the warning uses it.
  const int err = errno;
  if (err == EWOULDBLOCK) {
    return base::Error::Wrap(base::Sprintf("%s is in use by another process", folder),
                             ErrDirectoryInUse());
  }
  logger.Warn("going on without a lock on the directory", "directory", folder, "err",
              std::strerror(err));
  return lock;
}

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    // The claim held so far ends before the other is taken over.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace brendolax::utils
