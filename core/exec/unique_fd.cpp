/*
 * Creates the pipes for child processes, owns their descriptors and words errno values. MakePipe
 * wraps both ends in UniqueFd before it moves either, so a failed move closes them on return.
 */
#include "core/exec/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/base/format.h"

namespace brendolax::exec {

namespace {

constexpr int kFirstFreeFd = 3;

// Moves a descriptor that landed on a standard stream number to a higher one.
base::Result<> LiftAboveStandardStreams(UniqueFd& fd) {
  if (fd.get() >= kFirstFreeFd) return base::Ok();
  // F_DUPFD_CLOEXEC picks the lowest free number from 3 up: an end that landed on 0 may become 5.
  // The copy is close-on-exec like the original, which Reset then closes.
  const int lifted = fcntl(fd.get(), F_DUPFD_CLOEXEC, kFirstFreeFd);
  if (lifted < 0) return base::Errorf("failed to move pipe descriptor: %s", ErrnoText(errno));
  fd.Reset(lifted);
  return base::Ok();
}

}  // namespace

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

base::Result<PipeFds> MakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return base::Errorf("failed to create pipe: %s", ErrnoText(errno));
  PipeFds p{UniqueFd(fds[0]), UniqueFd(fds[1])};
  BX_TRY(LiftAboveStandardStreams(p.read));
  BX_TRY(LiftAboveStandardStreams(p.write));
  return p;
}

std::string ErrnoText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace brendolax::exec
