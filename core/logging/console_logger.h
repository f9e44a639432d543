// The host's console logger: one printed line per call, safe from several threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/base/log.h"

namespace brendolax::logging {

class Logger {
 public:
  virtual ~Logger() = default;
  // Prints one console line for a level and a text; reports no failure.
  virtual void Log(base::Level level, std::string_view text) = 0;
};

// The label printed for a level ("ℹ️ INFO", "⚠️ WARNING", "🔴 ERROR", "🪲 DEBUG");
// empty for any other level.
std::string_view ConsoleLevelLabel(base::Level level);

// Writes "<name> <label>: <text>\n" to standard output in one write per line.
std::shared_ptr<Logger> NewStdoutLogger(std::string name);

}  // namespace brendolax::logging
