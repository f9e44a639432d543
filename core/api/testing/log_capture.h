// A logger for tests that keeps every line it writes, in the standard text form.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/log.h"

namespace brendolax::api::testing {

class LogCapture {
 public:
  explicit LogCapture(base::Level level = base::kLevelDebug);

  const base::Logger& logger() const { return logger_; }
  std::vector<std::string> Lines() const;
  // Every line, one after the other.
  std::string Text() const;

 private:
  struct Store {
    std::mutex mu;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Store> lines_;
  base::Logger logger_;
};

}  // namespace brendolax::api::testing
