/*
 * Gives random access to media bytes held in memory or in a file, behind one interface. Reads
 * start at a current position that Seek moves and Read advances, so users of the same stream share
 * that position. The free functions build on this interface alone and work with either kind. File
 * updates go through WriteAt, which takes its own offset.
 */
#include "core/platform/mp4ffseg/read_seeker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/format.h"

namespace brendolax::mp4ffseg {

using base::Errorf;
using base::Result;

// Measures by seeking to the end, then restores the caller's position. If a seek fails midway, the
// position may be left changed.
Result<int64_t> StreamSize(ReadSeeker& stream) {
  const int64_t here = BX_TRY(stream.Seek(0, Whence::kCurrent));
  const int64_t size = BX_TRY(stream.Seek(0, Whence::kEnd));
  BX_TRY(stream.Seek(here, Whence::kStart));
  return size;
}

// Leaves the position behind the bytes read rather than restoring it.
Result<> ReadFullAt(ReadSeeker& stream, int64_t offset, std::span<uint8_t> out) {
  BX_TRY(stream.Seek(offset, Whence::kStart));
  return base::ReadFull(stream, out);
}

Result<size_t> BytesReadSeeker::Read(std::span<uint8_t> buffer) {
  const auto size = static_cast<int64_t>(data_.size());
  // Seek allows positions past the end, so this check also keeps the subtraction below from going
  // negative. A count of 0 signals the end.
  if (pos_ >= size) return size_t{0};
  const size_t n = std::min(buffer.size(), static_cast<size_t>(size - pos_));
  std::copy_n(data_.begin() + pos_, n, buffer.begin());
  pos_ += static_cast<int64_t>(n);
  return n;
}

Result<int64_t> BytesReadSeeker::Seek(int64_t offset, Whence whence) {
  const int64_t base = whence == Whence::kStart     ? 0
                       : whence == Whence::kCurrent ? pos_
                                                    : static_cast<int64_t>(data_.size());
  int64_t target = 0;
  // An overflowing or negative target is refused with pos_ unchanged. In 100 bytes, -8 from the
  // end gives 92, while -101 is an error.
  if (__builtin_add_overflow(base, offset, &target) || target < 0) {
    return Errorf("seek: invalid offset %d", offset);
  }
  pos_ = target;
  return pos_;
}

Result<FileReadSeeker> FileReadSeeker::OpenWith(const std::string& path, int flags) {
  // O_CLOEXEC keeps the descriptor from leaking into programs the process executes.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return Errorf("open %s: %s", path, std::strerror(errno));
  return FileReadSeeker(fd, path);
}

Result<FileReadSeeker> FileReadSeeker::Open(const std::string& path) {
  return OpenWith(path, O_RDONLY);
}

Result<FileReadSeeker> FileReadSeeker::OpenForUpdate(const std::string& path) {
  return OpenWith(path, O_RDWR);
}

FileReadSeeker& FileReadSeeker::operator=(FileReadSeeker&& other) noexcept {
  // The check matters because assigning an object to itself would otherwise close its own
  // descriptor. The source is left with -1, so its destructor closes nothing.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

FileReadSeeker::~FileReadSeeker() {
  // Writes go out with pwrite before this, so the close has nothing left to report.
  if (fd_ >= 0) ::close(fd_);
}

// May return fewer bytes than the buffer holds, and 0 at the end of the file; callers that need
// all of them use ReadFull. A read interrupted by a signal is retried.
Result<size_t> FileReadSeeker::Read(std::span<uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return Errorf("read %s: %s", path_, std::strerror(errno));
  }
}

Result<int64_t> FileReadSeeker::Seek(int64_t offset, Whence whence) {
  const int how = whence == Whence::kStart     ? SEEK_SET
                  : whence == Whence::kCurrent ? SEEK_CUR
                                               : SEEK_END;
  const off_t pos = ::lseek(fd_, offset, how);
  if (pos < 0) return Errorf("seek %s: %s", path_, std::strerror(errno));
  return static_cast<int64_t>(pos);
}

// pwrite leaves the read position alone, so updates can be mixed with reads. The file must come
// from OpenForUpdate, as a read-only descriptor makes pwrite fail.
Result<> FileReadSeeker::WriteAt(int64_t offset, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Errorf("write %s: %s", path_, std::strerror(errno));
    // After a partial write both the span and the offset advance: if 4 of 10 bytes at offset 100
    // were taken, the next call writes 6 at 104.
    bytes = bytes.subspan(static_cast<size_t>(n));
    offset += n;
  }
  return base::Ok();
}

}  // namespace brendolax::mp4ffseg
