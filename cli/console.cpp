#include "cli/console.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace brendolax::cli {

void Console::WholeLine(int fd, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  WholeText(fd, line);
}

void Console::WholeText(int fd, std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  // One write carries the line; the loop only resumes an interrupted or short one.
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void Console::ErrorLine(std::string_view text) const {
  std::string line = "❌ ";
  line.append(text);
  WholeLine(err, line);
}

}  // namespace brendolax::cli
