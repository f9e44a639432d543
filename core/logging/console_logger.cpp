/*
 * Turns a level and a text into one labelled line and writes it to standard output. The name and
 * the writer are set at construction, and each call builds its line in a local string.
 */
#include "core/logging/console_logger.h"

#include <unistd.h>

#include "core/base/text_handler.h"

namespace brendolax::logging {

std::string_view ConsoleLevelLabel(base::Level level) {
  switch (level) {
    case base::kLevelInfo:
      return "ℹ️ INFO";
    case base::kLevelWarn:
      return "⚠️ WARNING";
    case base::kLevelError:
      return "🔴 ERROR";
    case base::kLevelDebug:
      return "🪲 DEBUG";
    // A level between the named ones has no label, and its line then reads "name : text".
    default:
      return "";
  }
}

namespace {

class StdoutLogger : public Logger {
 public:
  explicit StdoutLogger(std::string name)
      : name_(std::move(name)), write_(base::FdLineWriter(STDOUT_FILENO)) {}

  void Log(base::Level level, std::string_view text) override {
    std::string line;
    line.reserve(name_.size() + text.size() + 16);
    line += name_;
    line += ' ';
    line += ConsoleLevelLabel(level);
    line += ": ";
    line += text;
    line += '\n';
    // The line goes out whole, line feed included, so that calls from several threads do not
    // interleave their pieces.
    write_(line);
  }

 private:
  std::string name_;
  base::LineWriter write_;
};

}  // namespace

std::shared_ptr<Logger> NewStdoutLogger(std::string name) {
  return std::make_shared<StdoutLogger>(std::move(name));
}

}  // namespace brendolax::logging
