// The lines of a file from its last to its first, read backwards in blocks, so that the
// newest lines of a log come first and cost no read of the older ones. Memory stays at
// one block and one line, whatever the file's size.
//
// The lines are those a forward reading gives: the text between line feeds, with a last
// line that lacks its line feed, and no line after a final line feed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace brendolax::logging {

inline constexpr size_t kBackwardBlockBytes = size_t{1} << 20;

class BackwardLines {
 public:
  // Reads the first `size` bytes of the open file `fd`, which stays the caller's; `path`
  // names it in errors. A line longer than `max_line` bytes fails the read.
  BackwardLines(int fd, off_t size, std::string path, size_t max_line,
                size_t block = kBackwardBlockBytes);

  // The next line towards the start of the file, without its line feed, valid until the
  // next call; nothing once the first line was given.
  [[nodiscard]] base::Result<std::optional<std::string_view>> Next();

 private:
  // Reads the block before what is loaded in front of the unread rest [lo_, hi_).
  [[nodiscard]] base::Result<> LoadBlock();
  base::Error TooLong() const;

  int fd_;
  off_t unread_;  // the file's bytes before this offset are not loaded yet
  std::string path_;
  size_t max_line_;
  size_t block_;
  std::unique_ptr<char[]> buffer_;  // one block, then room for the longest line
  size_t capacity_;
  size_t lo_ = 0;  // the loaded bytes not given yet are buffer_[lo_, hi_)
  size_t hi_ = 0;
  bool started_ = false;  // whether the text after the last line feed was looked at
  bool done_ = false;
};

}  // namespace brendolax::logging
