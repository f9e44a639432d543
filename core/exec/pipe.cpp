/*
 * Moves bytes over one end of a child's standard stream through a descriptor held in an atomic,
 * where -1 marks the pipe as closed. Read and Write load the descriptor once per call and turn the
 * closed state into an error that wraps ErrClosedPipe; ReadAll is a loop over Read.
 */
#include "core/exec/pipe.h"

#include <unistd.h>

#include <cerrno>

#include "core/base/format.h"
#include "core/exec/sigpipe_guard.h"

namespace brendolax::exec {

const base::Error& ErrClosedPipe() {
  static const base::Error e("file already closed");
  return e;
}

base::Result<size_t> Pipe::Read(std::span<char> buf) {
  const int fd = fd_.load();
  if (fd < 0) return base::Errorf("read: %w", ErrClosedPipe());
  for (;;) {
    const ssize_t n = read(fd, buf.data(), buf.size());
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return base::Errorf("read: %s", ErrnoText(errno));
  }
}

base::Result<std::string> Pipe::ReadAll() {
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    const size_t n = BX_TRY(Read(buf));
    if (n == 0) return out;
    out.append(buf, n);
  }
}

// A pipe may take only part of the data per call, so the loop drops what was accepted and writes
// the rest.
base::Result<> Pipe::Write(std::string_view data) {
  const int fd = fd_.load();
  if (fd < 0) return base::Errorf("write: %w", ErrClosedPipe());
  const SigpipeGuard guard;
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Errorf("write: %s", ErrnoText(errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return base::Ok();
}

void Pipe::Close() {
  // The exchange hands the descriptor to a single caller, so repeated or concurrent calls close it
  // once.
  const int fd = fd_.exchange(-1);
  if (fd >= 0) close(fd);
}

}  // namespace brendolax::exec
