/*
 * Turns levels and attribute values into text, and keeps the process's default logger. The default
 * is a shared handler behind a mutex. DefaultLogger gives out a Logger that shares ownership of
 * it, so a later SetDefaultLogger leaves loggers already handed out on the old handler.
 */
#include "core/base/log.h"

#include <mutex>

#include "core/base/clean_handler.h"
#include "core/base/format.h"

namespace brendolax::base {

std::string LevelName(Level level) {
  const auto named = [level](std::string_view name, Level base) {
    const Level d = level - base;
    if (d == 0) return std::string(name);
    // The sign is always printed: level 6 lies below kLevelError, so it is 2 above kLevelWarn and
    // reads WARN+2.
    return fmt::format("{}{:+d}", name, d);
  };
  if (level < kLevelInfo) return named("DEBUG", kLevelDebug);
  if (level < kLevelWarn) return named("INFO", kLevelInfo);
  if (level < kLevelError) return named("WARN", kLevelWarn);
  return named("ERROR", kLevelError);
}

std::string Value::Text() const {
  // kind() is the variant's index cast to Kind, so the enumerators must stay in the order of the
  // variant's alternatives.
  switch (kind()) {
    case Kind::kString:
      return std::get<std::string>(v_);
    case Kind::kInt:
      return fmt::format("{}", std::get<int64_t>(v_));
    case Kind::kUint:
      return fmt::format("{}", std::get<uint64_t>(v_));
    case Kind::kFloat:
      return Sprintf("%v", std::get<double>(v_));
    case Kind::kBool:
      return std::get<bool>(v_) ? "true" : "false";
    case Kind::kDuration:
      return FormatDuration(std::get<Duration>(v_));
    case Kind::kTime:
      return std::get<Time>(v_).FormatRFC3339();
    case Kind::kGroup:
      return {};
  }
  return {};
}

namespace {

std::mutex& DefaultMutex() {
  static std::mutex mu;
  return mu;
}

// Returns a reference to the shared pointer itself, so callers hold DefaultMutex while they use
// it.
std::shared_ptr<Handler>& DefaultHandler() {
  static std::shared_ptr<Handler> handler = NewStandardErrorLogger().handler();
  return handler;
}

}  // namespace

Logger DefaultLogger() {
  std::lock_guard lock(DefaultMutex());
  return Logger(DefaultHandler());
}

void SetDefaultLogger(Logger logger) {
  std::lock_guard lock(DefaultMutex());
  DefaultHandler() = logger.handler();
}

}  // namespace brendolax::base
