/*
 * Reads a file in pieces of up to 64 KiB until a read returns 0, so its size need not be known
 * beforehand.
 */
#include "core/library/file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/utils/path_error.h"

namespace brendolax::library {

base::Result<std::vector<uint8_t>> ReadFileBytes(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return utils::PathError("open", path, errno);
  std::vector<uint8_t> bytes;
  uint8_t buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before any byte came, so it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may change errno, so the read's reason is saved first.
      const int err = errno;
      ::close(fd);
      return utils::PathError("read", path, err);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace brendolax::library
