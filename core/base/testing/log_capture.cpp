/*
 * Gives tests a logger whose writer appends each line to a shared, mutex-guarded vector. The
 * writer holds its own reference to that storage, so a copied logger can still write after the
 * capture is gone.
 */
#include "core/base/testing/log_capture.h"

#include "core/base/text_handler.h"

namespace brendolax::base {

struct LogCapture::Lines_ {
  std::mutex mu;
  std::vector<std::string> lines;
};

LogCapture::LogCapture(Level level)
    : lines_(std::make_shared<Lines_>()),
      level_(std::make_shared<LevelVar>(level)),
      logger_(std::make_shared<TextHandler>(
          [lines = lines_](std::string_view line) {
            std::lock_guard lock(lines->mu);
            // Drops the newline that ends each line from TextHandler.
            lines->lines.emplace_back(line.substr(0, line.size() - 1));
          },
          level_)) {}

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard lock(lines_->mu);
  return lines_->lines;
}

std::string LogCapture::Text() const {
  std::string all;
  for (const std::string& line : Lines()) all += line + "\n";
  return all;
}

}  // namespace brendolax::base
