// A logger for tests that keeps every key=value line it writes.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/log.h"

namespace brendolax::base {

class LogCapture {
 public:
  explicit LogCapture(Level level = kLevelDebug);

  const Logger& logger() const { return logger_; }
  std::shared_ptr<LevelVar> level() const { return level_; }
  std::vector<std::string> Lines() const;
  // All lines as one text, for "appears nowhere" checks.
  std::string Text() const;

 private:
  struct Lines_;
  std::shared_ptr<Lines_> lines_;
  std::shared_ptr<LevelVar> level_;
  Logger logger_;
};

}  // namespace brendolax::base
