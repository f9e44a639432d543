// Structured logging: records of a time, a level, a message and key/value attributes,
// built by a Logger and handed to a Handler that decides where they go.
//
//   logger.Info("uploaded", "id", id, "size", size);
//   logger.Warn("slow", Group("req", "path", path));
//
// The arguments after the message are key/value pairs or ready-made Attrs. Nothing is
// built before the handler's level test passes, so a disabled record costs one
// virtual call and an atomic read.
#pragma once

#include <fmt/core.h>

#include <atomic>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/base/error.h"
#include "core/base/time.h"

namespace brendolax::base {

using Level = int;
inline constexpr Level kLevelDebug = -4;
inline constexpr Level kLevelInfo = 0;
inline constexpr Level kLevelWarn = 4;
inline constexpr Level kLevelError = 8;

// "DEBUG", "INFO", "WARN", "ERROR", or the band's name with the distance from it
// ("ERROR+8", "INFO+2", "DEBUG-2").
std::string LevelName(Level level);

struct Attr;
using AttrList = std::vector<Attr>;

// An attribute value. Errors are kept as their message; other objects as their text.
class Value {
 public:
  enum class Kind { kString, kInt, kUint, kFloat, kBool, kDuration, kTime, kGroup };

  Value() : v_(std::string()) {}
  Value(std::string s) : v_(std::move(s)) {}         // NOLINT
  Value(std::string_view s) : v_(std::string(s)) {}  // NOLINT
  Value(const char* s) : v_(std::string(s)) {}       // NOLINT
  Value(bool b) : v_(b) {}                           // NOLINT
  template <std::signed_integral T>
  Value(T i) : v_(static_cast<int64_t>(i)) {}  // NOLINT
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool>) Value(T u) : v_(static_cast<uint64_t>(u)) {}  // NOLINT
  template <std::floating_point T>
  Value(T f) : v_(static_cast<double>(f)) {}  // NOLINT
  template <class R, class P>
  Value(std::chrono::duration<R, P> d)  // NOLINT
      : v_(std::chrono::duration_cast<Duration>(d)) {}
  Value(Time t) : v_(t) {}                         // NOLINT
  Value(const Error& e) : v_(e.Message()) {}       // NOLINT
  Value(AttrList group) : v_(std::move(group)) {}  // NOLINT
  template <class T>
  requires std::is_enum_v<T> Value(T e) : v_(static_cast<int64_t>(e)) {}  // NOLINT
  // Any other object fmt can print.
  template <class T>
  requires(fmt::is_formattable<T>::value && !std::is_arithmetic_v<T> && !std::is_enum_v<T> &&
           !std::is_convertible_v<const T&, std::string_view>) Value(const T& v)
      : v_(fmt::format("{}", v)) {}  // NOLINT

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  const std::string& str() const { return std::get<std::string>(v_); }
  int64_t int_value() const { return std::get<int64_t>(v_); }
  const AttrList& group() const { return std::get<AttrList>(v_); }
  // The value as text: decimal numbers, "true"/"false", durations as "1.5s", times in
  // RFC 3339. A group has no text of its own.
  std::string Text() const;

 private:
  std::variant<std::string, int64_t, uint64_t, double, bool, Duration, Time, AttrList> v_;
};

struct Attr {
  std::string key;
  Value value;
};

namespace detail {
inline void AppendArgs(AttrList&) {}
template <class... Rest>
void AppendArgs(AttrList& out, const Attr& a, const Rest&... rest);
template <class K, class V, class... Rest>
requires(!std::same_as<std::remove_cvref_t<K>, Attr>) void AppendArgs(AttrList& out, const K& key,
                                                                      const V& value,
                                                                      const Rest&... rest);

template <class... Rest>
void AppendArgs(AttrList& out, const Attr& a, const Rest&... rest) {
  out.push_back(a);
  AppendArgs(out, rest...);
}
template <class K, class V, class... Rest>
requires(!std::same_as<std::remove_cvref_t<K>, Attr>) void AppendArgs(AttrList& out, const K& key,
                                                                      const V& value,
                                                                      const Rest&... rest) {
  out.push_back(Attr{std::string(std::string_view(key)), Value(value)});
  AppendArgs(out, rest...);
}
}  // namespace detail

// Builds attributes from key/value pairs and Attrs, as the Logger methods take them.
template <class... Args>
AttrList Attrs(const Args&... args) {
  AttrList out;
  out.reserve(sizeof...(Args));
  detail::AppendArgs(out, args...);
  return out;
}

// A group attribute: a key over member attributes.
template <class... Args>
Attr Group(std::string key, const Args&... args) {
  return Attr{std::move(key), Value(Attrs(args...))};
}

struct Record {
  Time time;
  Level level = kLevelInfo;
  std::string message;
  AttrList attrs;
};

class Handler {
 public:
  virtual ~Handler() = default;
  virtual bool Enabled(Level level) const = 0;
  virtual void Handle(const Record& record) = 0;
  virtual std::shared_ptr<Handler> WithAttrs(AttrList attrs) const = 0;
  virtual std::shared_ptr<Handler> WithGroup(std::string_view name) const = 0;
};

// The shared, atomically read minimum level.
class LevelVar {
 public:
  explicit LevelVar(Level level = kLevelInfo) : level_(level) {}
  Level level() const { return level_.load(std::memory_order_relaxed); }
  void SetLevel(Level level) { level_.store(level, std::memory_order_relaxed); }

 private:
  std::atomic<Level> level_;
};

class Logger {
 public:
  explicit Logger(std::shared_ptr<Handler> handler) : handler_(std::move(handler)) {}

  template <class... Args>
  void Log(Level level, std::string_view message, const Args&... args) const {
    if (!handler_->Enabled(level)) return;
    Record r{Time::Now(), level, std::string(message), {}};
    if constexpr (sizeof...(Args) > 0) {
      r.attrs.reserve(sizeof...(Args));
      detail::AppendArgs(r.attrs, args...);
    }
    handler_->Handle(r);
  }
  template <class... Args>
  void Debug(std::string_view message, const Args&... args) const {
    Log(kLevelDebug, message, args...);
  }
  template <class... Args>
  void Info(std::string_view message, const Args&... args) const {
    Log(kLevelInfo, message, args...);
  }
  template <class... Args>
  void Warn(std::string_view message, const Args&... args) const {
    Log(kLevelWarn, message, args...);
  }
  template <class... Args>
  void Error(std::string_view message, const Args&... args) const {
    Log(kLevelError, message, args...);
  }

  bool Enabled(Level level) const { return handler_->Enabled(level); }

  // A logger whose records all carry these attributes first.
  template <class... Args>
  Logger With(const Args&... args) const {
    return Logger(handler_->WithAttrs(Attrs(args...)));
  }
  Logger WithGroup(std::string_view name) const { return Logger(handler_->WithGroup(name)); }

  const std::shared_ptr<Handler>& handler() const { return handler_; }

 private:
  std::shared_ptr<Handler> handler_;
};

// The process's logger for code that is handed none (stopped threads, start-up).
// Until set, it writes key=value lines at INFO and above to standard error, cleaned of
// secrets (see clean_handler.h).
Logger DefaultLogger();
void SetDefaultLogger(Logger logger);

}  // namespace brendolax::base
