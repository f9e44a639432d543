/*
 * Keeps log lines in a mutex-guarded store that the logger's sink appends to and Lines copies out,
 * so logging and reading may overlap.
 */
#include "core/api/testing/log_capture.h"

#include "core/base/text_handler.h"

namespace brendolax::api::testing {

// The sink shares ownership of the store, so it can still write if the handler outlives the
// capture.
LogCapture::LogCapture(base::Level level)
    : lines_(std::make_shared<Store>()),
      logger_(std::make_shared<base::TextHandler>(
          [lines = lines_](std::string_view line) {
            std::lock_guard lock(lines->mu);
            lines->lines.emplace_back(line);
          },
          std::make_shared<base::LevelVar>(level))) {}

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard lock(lines_->mu);
  return lines_->lines;
}

std::string LogCapture::Text() const {
  std::string out;
  for (const std::string& line : Lines()) out += line;
  return out;
}

}  // namespace brendolax::api::testing
