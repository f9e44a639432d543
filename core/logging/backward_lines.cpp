#include "core/logging/backward_lines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "core/base/format.h"

namespace brendolax::logging {

BackwardLines::BackwardLines(int fd, off_t size, std::string path, size_t max_line, size_t block)
    : fd_(fd),
      unread_(size),
      path_(std::move(path)),
      max_line_(max_line),
      block_(block),
      buffer_(std::make_unique_for_overwrite<char[]>(block + max_line + 1)),
      capacity_(block + max_line + 1),
      lo_(capacity_),
      hi_(capacity_) {}

base::Error BackwardLines::TooLong() const {
  return base::Errorf("failed to read log file %s: line too long", path_);
}

base::Result<> BackwardLines::LoadBlock() {
  // The unread rest holds no line feed and is at most one line: it moves to the end of
  // the buffer, and the block before it in the file goes in front of it.
  const size_t rest = hi_ - lo_;
  std::memmove(buffer_.get() + capacity_ - rest, buffer_.get() + lo_, rest);
  hi_ = capacity_;
  lo_ = capacity_ - rest;
  const size_t want = static_cast<size_t>(std::min<off_t>(unread_, static_cast<off_t>(block_)));
  lo_ -= want;
  unread_ -= static_cast<off_t>(want);
  for (size_t got = 0; got < want;) {
    const ssize_t n =
        ::pread(fd_, buffer_.get() + lo_ + got, want - got, unread_ + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Errorf("failed to read log file %s: %s", path_, std::strerror(errno));
    if (n == 0) return base::Errorf("failed to read log file %s: it shrank while read", path_);
    got += static_cast<size_t>(n);
  }
  return base::Ok();
}

base::Result<std::optional<std::string_view>> BackwardLines::Next() {
  while (!done_) {
    const char* const begin = buffer_.get() + lo_;
    const void* found = hi_ > lo_ ? ::memrchr(begin, '\n', hi_ - lo_) : nullptr;
    if (!found && unread_ > 0) {
      if (hi_ - lo_ > max_line_) return TooLong();
      BX_TRY(LoadBlock());
      continue;
    }
    const size_t start =
        found ? static_cast<size_t>(static_cast<const char*>(found) - buffer_.get()) + 1 : lo_;
    const std::string_view line(buffer_.get() + start, hi_ - start);
    if (line.size() > max_line_) return TooLong();
    hi_ = found ? start - 1 : lo_;
    done_ = !found;
    // Nothing after a final line feed is a line.
    if (!std::exchange(started_, true) && line.empty()) continue;
    return line;
  }
  return std::nullopt;
}

}  // namespace brendolax::logging
