#include "core/protobuf/log_handler.h"

#include <fmt/format.h>
#include <google/protobuf/stubs/logging.h>

#include <mutex>
#include <string>

#include "core/base/log.h"

namespace brendolax::protobuf {
namespace {

namespace gp = google::protobuf;

base::Level LevelOf(gp::LogLevel level) {
  switch (level) {
    case gp::LOGLEVEL_INFO:
      return base::kLevelInfo;
    case gp::LOGLEVEL_WARNING:
      return base::kLevelWarn;
    default:
      return base::kLevelError;
  }
}

void HandleRuntimeLog(gp::LogLevel level, const char* filename, int line,
                      const std::string& message) {
  // The logger is looked up per line so that a logger set later still receives them.
  base::DefaultLogger().Log(LevelOf(level), message, "source",
                            fmt::format("{}:{}", filename, line));
}

}  // namespace

void RouteLogsToDefaultLogger() {
  static std::once_flag once;
  std::call_once(once, [] { gp::SetLogHandler(&HandleRuntimeLog); });
}

}  // namespace brendolax::protobuf
