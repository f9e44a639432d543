// Owned file descriptors and the close-on-exec pipes that connect a child process.
#pragma once

#include "core/base/error.h"

namespace brendolax::exec {

// Closes its descriptor when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

struct PipeFds {
  UniqueFd read;
  UniqueFd write;
};

// A pipe whose ends are close-on-exec, so that no other child inherits them, and lie
// above the standard streams, so that placing them on a child's 0, 1 and 2 never
// overwrites one another.
base::Result<PipeFds> MakePipe();

// The text of an errno value in the system's lower-case style ("no such file or
// directory").
std::string ErrnoText(int err);

}  // namespace brendolax::exec
