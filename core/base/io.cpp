/*
 * Supplies bytes through Reader::Read, from memory or from a file descriptor, and loops over short
 * reads when a caller needs a whole span filled. A short count is ordinary here: only a zero count
 * on a non-empty span means the end, and failures travel back as Result values.
 */
#include "core/base/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/format.h"

namespace brendolax::base {

const Error& ErrUnexpectedEof() {
  static const Error e("unexpected EOF");
  return e;
}

Result<> ReadFull(Reader& reader, std::span<uint8_t> buffer) {
  while (!buffer.empty()) {
    const size_t n = BX_TRY(reader.Read(buffer));
    // A five-byte stream asked for eight gives 5, then 0 with three bytes still wanted, and ends
    // here.
    if (n == 0) return ErrUnexpectedEof();
    buffer = buffer.subspan(n);
  }
  return Ok();
}

Result<size_t> BytesReader::Read(std::span<uint8_t> buffer) {
  const size_t n = std::min(buffer.size(), data_.size());
  std::copy_n(data_.begin(), n, buffer.begin());
  data_ = data_.subspan(n);
  return n;
}

Result<FileReader> FileReader::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Errorf("open %s: %s", path, std::strerror(errno));
  return FileReader(fd, path);
}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // The source is left with -1, so its destructor skips the close and the descriptor keeps one
    // owner.
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

FileReader::~FileReader() {
  // Nothing was written, so the close's own error has nothing to report.
  if (fd_ >= 0) ::close(fd_);
}

Result<size_t> FileReader::Read(std::span<uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<size_t>(n);
    // A signal that interrupts the read before any byte arrives is no failure, so the loop tries
    // again.
    if (errno != EINTR) return Errorf("read %s: %s", path_, std::strerror(errno));
  }
}

}  // namespace brendolax::base
