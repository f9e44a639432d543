// A logger that keeps nothing below ERROR and writes nowhere, so that benchmarks time
// the work and not its log lines.
#pragma once

#include <memory>

#include "core/base/log.h"
#include "core/base/text_handler.h"

namespace brendolax::platform {

inline const base::Logger& QuietLogger() {
  static const base::Logger logger(std::make_shared<base::TextHandler>(
      [](std::string_view) {}, std::make_shared<base::LevelVar>(base::kLevelError)));
  return logger;
}

}  // namespace brendolax::platform
