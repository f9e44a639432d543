// Reading the log file back, newest line first, and clearing it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/base/log.h"

namespace brendolax::logging {

// The longest line the reader accepts, not counting its line feed.
inline constexpr size_t kMaxLogLineBytes = 1048575;

struct Message {
  std::string Time;  // time of day as 14:25:30.123 in the written offset, or empty
  base::Level Level = base::kLevelInfo;
  std::string Msg;  // the message followed by the line's attributes
};

// The lines at or above `min_level`, newest first. A missing file is an empty list; a
// line longer than kMaxLogLineBytes or a read failure fails the whole read.
base::Result<std::vector<Message>> ReadLogFile(const std::string& path, base::Level min_level);

// A page of those lines: at most `limit` of them, newest first, after passing over the
// `skip` newest. The file is read from its end only as far as the page needs, so memory
// is bounded by the page and a line too long or a read failure fails the read only when
// it lies that far.
base::Result<std::vector<Message>> ReadLogPage(const std::string& path, base::Level min_level,
                                               size_t skip, size_t limit);

// Deletes the file; a missing file is success.
base::Result<> ClearLogFiles(const std::string& path);

// Parsers of one written line, exposed for tests.
base::Level ParseLogLevel(std::string_view line);
std::string ParseLogTime(std::string_view line);
std::string ParseLogMessage(std::string_view line);

}  // namespace brendolax::logging
