/*
 * Gathers bytes in memory and writes them to a temporary file that is renamed to the destination
 * at the end. Write, and callers that fill Space and then Commit, both advance used_, and Flush
 * drains that many bytes to the descriptor. Close must be called for the file to appear; otherwise
 * the destructor removes the temporary one.
 */
#include "core/platform/mp4ffseg/file_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/base/format.h"
#include "core/utils/process/partial_file.h"

namespace brendolax::mp4ffseg {

using base::Errorf;
using base::Result;

Result<FileSink> FileSink::Create(const std::string& path) {
  std::string temp = utils::PartialPathFor(path);
  // O_EXCL makes the open fail when the temporary name is already taken, instead of writing into
  // that file.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Errorf("open %s: %s", temp, std::strerror(errno));
  return FileSink(fd, path, std::move(temp));
}

FileSink::~FileSink() {
  // Reached with the file unfinished only on a failure, whose error is already reported.
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

Result<> FileSink::Flush() {
  size_t done = 0;
  while (done < used_) {
    // write may take fewer bytes than asked, so done moves by what was taken and the loop sends
    // the rest.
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
  // Giving up fd_ first keeps the destructor from closing the descriptor again, while temp_ stays
  // set until the rename succeeds, so a failure here still gets the file unlinked.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return Errorf("close %s: %s", path_, std::strerror(errno));
  if (::rename(temp_.c_str(), path_.c_str()) != 0) {
    return Errorf("rename %s: %s", path_, std::strerror(errno));
  }
  temp_.clear();
  return base::Ok();
}

}  // namespace brendolax::mp4ffseg
