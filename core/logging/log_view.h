// A log file's lines at or above a level, newest first, read where they lie.
// Opening counts them in one pass over the file as it is then, parsing no more
// of a line than its level; a line is parsed whole only when it is asked for.
// What is held is a bounded set of places in the file and one window of parsed
// lines, whatever the log's size, so that a shell can walk a log of hundreds of
// megabytes. Lines written after the opening are not seen.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/base/log.h"
#include "core/logging/log_reader.h"

namespace brendolax::logging {

// Places kept at most: every `stride`-th counted line's offset, the stride
// doubling when they would be more.
inline constexpr size_t kMaxLogViewPlaces = size_t{1} << 16;
// Lines parsed whole at a time.
inline constexpr size_t kLogViewWindow = 256;

class LogView {
 public:
  // A missing file is an empty view; a line longer than kMaxLogLineBytes or a
  // read failure fails the opening, as ReadLogFile does.
  static base::Result<LogView> Open(const std::string &path, base::Level min_level);

  size_t size() const { return count_; }
  // The line `index` places from the newest (0 is the newest), valid until the
  // next call. An index outside the view is an error, and so is a file that no
  // longer reads as it did.
  base::Result<const Message *> At(size_t index);

 private:
  LogView(std::string path, base::Level min_level)
      : path_(std::move(path)), min_level_(min_level) {}
  // Parses the counted lines [first, end) (in file order) into the window.
  base::Result<> LoadWindow(size_t first, size_t end);

  std::string path_;
  base::Level min_level_;
  std::shared_ptr<const int> fd_;  // closed with the last copy
  off_t size_ = 0;                 // the bytes read: the file's size at the opening
  size_t count_ = 0;               // lines at or above the level
  size_t stride_ = 1;
  std::vector<off_t> places_;  // places_[k]: where counted line k * stride_ starts
  size_t window_first_ = 0;    // the counted line window_[0] is
  std::vector<Message> window_;
};

}  // namespace brendolax::logging
