#include "core/platform/mp4ffseg/file_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/format.h"

namespace brendolax::mp4ffseg {

using base::Errorf;
using base::Result;

Result<FileSink> FileSink::Create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Errorf("open %s: %s", path, std::strerror(errno));
  return FileSink(fd, path);
}

FileSink::~FileSink() {
  // Reached with the file open only on a failed write, whose error is already reported.
  if (fd_ >= 0) ::close(fd_);
}

Result<> FileSink::Flush() {
  size_t done = 0;
  while (done < used_) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Errorf("write %s: %s", path_, std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  used_ = 0;
  return base::Ok();
}

Result<> FileSink::Write(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::span<uint8_t> room = BX_TRY(Space());
    const size_t n = std::min(room.size(), bytes.size());
    std::copy_n(bytes.begin(), n, room.begin());
    Commit(n);
    bytes = bytes.subspan(n);
  }
  return base::Ok();
}

Result<std::span<uint8_t>> FileSink::Space() {
  if (used_ == buffer_.size()) BX_TRY(Flush());
  return std::span(buffer_).subspan(used_);
}

Result<> FileSink::Close() {
  BX_TRY(Flush());
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return Errorf("close %s: %s", path_, std::strerror(errno));
  return base::Ok();
}

}  // namespace brendolax::mp4ffseg
