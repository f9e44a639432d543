// The claim of one process on a folder for as long as it uses it: an exclusive advisory
// lock on the folder itself, held by an open descriptor, so that it ends with the process
// however it ends (a kill included) and leaves no file behind to clean up.
#pragma once

#include <string>

#include "core/base/error.h"
#include "core/base/log.h"

namespace brendolax::utils {

// The failure of a claim on a folder that another process holds. Test with Is.
inline const base::Error& ErrDirectoryInUse() {
  static const base::Error in_use("the directory is in use by another process");
  return in_use;
}

class DirectoryLock {
 public:
  // Claims `folder`, which must exist, without waiting: fails with ErrDirectoryInUse
  // while another process holds it. A file system that keeps no such locks (some network
  // mounts) is logged at WARN and the claim goes on without one.
  static base::Result<DirectoryLock> Acquire(const std::string& folder, const base::Logger& logger);

  DirectoryLock(DirectoryLock&& other) noexcept;
  DirectoryLock& operator=(DirectoryLock&& other) noexcept;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock();

 private:
  explicit DirectoryLock(int fd) : fd_(fd) {}

  int fd_ = -1;
};

}  // namespace brendolax::utils
