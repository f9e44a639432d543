#include "core/logging/log_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>

#include "core/base/format.h"
#include "core/base/time.h"
#include "core/base/unicode.h"
#include "core/logging/backward_lines.h"

namespace brendolax::logging {

namespace {

std::string_view TokenValue(std::string_view line, std::string_view key) {
  const size_t at = line.find(key);
  if (at == std::string_view::npos) return {};
  std::string_view rest = line.substr(at + key.size());
  return rest.substr(0, rest.find(' '));
}

// The level `band` plus the offset written after its name: an empty or non-numeric
// offset counts as 0; a level beyond the range of Level is unknown (nothing).
std::optional<base::Level> LevelWithOffset(base::Level band, std::string_view text) {
  if (text.empty()) return band;
  if (text.front() == '+') text.remove_prefix(1);
  int64_t offset = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), offset);
  if (ec == std::errc::result_out_of_range) return std::nullopt;
  if (ec != std::errc() || end != text.data() + text.size()) return band;
  const int64_t level = band + offset;  // |offset| < 2^63 - 8, so no overflow here
  if (level < std::numeric_limits<base::Level>::min() ||
      level > std::numeric_limits<base::Level>::max()) {
    return std::nullopt;
  }
  return static_cast<base::Level>(level);
}

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Reads `digits` digits of `base` at `s[pos]`; -1 when they are not all there.
int64_t ReadDigits(std::string_view s, size_t pos, int digits, int base) {
  if (pos + static_cast<size_t>(digits) > s.size()) return -1;
  int64_t v = 0;
  for (int i = 0; i < digits; ++i) {
    const int d = HexValue(s[pos + static_cast<size_t>(i)]);
    if (d < 0 || d >= base) return -1;
    v = v * base + d;
  }
  return v;
}

// The inside of a double-quoted string with backslash escapes, unquoted; false when an
// escape is invalid.
bool Unquote(std::string_view body, std::string& out) {
  out.clear();
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    const char ch = body[i];
    if (ch != '\\') {
      out.push_back(ch);
      continue;
    }
    if (++i >= body.size()) return false;
    const char e = body[i];
    static constexpr std::string_view kSimple = "abfnrtv\\\"";
    static constexpr std::string_view kValues = "\a\b\f\n\r\t\v\\\"";
    if (const size_t k = kSimple.find(e); k != std::string_view::npos) {
      out.push_back(kValues[k]);
      continue;
    }
    int64_t v;
    switch (e) {
      case 'x':
        if ((v = ReadDigits(body, i + 1, 2, 16)) < 0) return false;
        out.push_back(static_cast<char>(v));
        i += 2;
        continue;
      case 'u':
      case 'U': {
        const int n = e == 'u' ? 4 : 8;
        if ((v = ReadDigits(body, i + 1, n, 16)) < 0 || v > 0x10FFFF ||
            (v >= 0xD800 && v <= 0xDFFF)) {
          return false;
        }
        base::AppendRune(out, static_cast<char32_t>(v));
        i += static_cast<size_t>(n);
        continue;
      }
      default:
        if ((v = ReadDigits(body, i, 3, 8)) < 0 || v > 255) return false;
        out.push_back(static_cast<char>(v));
        i += 2;
        continue;
    }
  }
  return true;
}

}  // namespace

base::Level ParseLogLevel(std::string_view line) {
  // Opening a view reads the level of every line of the log: the key is looked for by
  // its first letter, and each place compared in line rather than by a call.
  const char* p = line.data();
  const char* const end = p + line.size();
  while (end - p >= 6 && (p = static_cast<const char*>(std::memchr(p, 'l', end - p - 5)))) {
    if (std::memcmp(p, "level=", 6) == 0) break;
    ++p;
  }
  if (p == nullptr || end - p < 6) return 0;
  std::string_view v(p + 6, static_cast<size_t>(end - p - 6));
  v = v.substr(0, v.find(' '));
  static constexpr std::pair<std::string_view, base::Level> kNames[] = {
      {"DEBUG", base::kLevelDebug},
      {"INFO", base::kLevelInfo},
      {"WARN", base::kLevelWarn},
      {"ERROR", base::kLevelError}};
  for (const auto& [name, band] : kNames) {
    if (v.size() < name.size() || v.front() != name.front() || !v.starts_with(name)) continue;
    if (v.size() == name.size()) return band;
    return LevelWithOffset(band, v.substr(name.size())).value_or(0);
  }
  return 0;
}

std::string ParseLogTime(std::string_view line) {
  std::string_view v = TokenValue(line, "time=");
  while (!v.empty() && v.front() == '"') v.remove_prefix(1);
  while (!v.empty() && v.back() == '"') v.remove_suffix(1);
  if (!base::Time::ParseRFC3339(v)) return {};
  // A valid RFC 3339 text holds the time of day in its own offset at a fixed place:
  // "HH:MM:SS" at 11, then an optional fraction, truncated to milliseconds.
  char out[12] = {0, 0, 0, 0, 0, 0, 0, 0, '.', '0', '0', '0'};
  v.copy(out, 8, 11);
  if (v.size() > 19 && v[19] == '.') {
    for (size_t i = 0; i < 3 && 20 + i < v.size() && v[20 + i] >= '0' && v[20 + i] <= '9'; ++i) {
      out[9 + i] = v[20 + i];
    }
  }
  return std::string(out, sizeof out);
}

std::string ParseLogMessage(std::string_view line) {
  const size_t at = line.find("msg=");
  if (at == std::string_view::npos) return std::string(line);
  const std::string_view rest = line.substr(at + 4);
  if (rest.empty() || rest.front() != '"') return std::string(rest);
  // A complete quoted string can only end at the first unescaped quote, so that is the
  // one prefix worth trying.
  size_t end = 1;
  while (end < rest.size() && rest[end] != '"') end += rest[end] == '\\' ? 2 : 1;
  std::string message;
  if (end >= rest.size() || !Unquote(rest.substr(1, end - 1), message)) return std::string(rest);
  message.append(rest.substr(end + 1));
  return message;
}

namespace {

// The page of ReadLogPage from the open file `fd`.
base::Result<std::vector<Message>> ReadPage(int fd, const std::string& path, base::Level min_level,
                                            size_t skip, size_t limit) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return base::Errorf("failed to read log file %s: %s", path, std::strerror(errno));
  }
  BackwardLines lines(fd, st.st_size, path, kMaxLogLineBytes);
  std::vector<Message> messages;
  while (messages.size() < limit) {
    std::optional<std::string_view> line = BX_TRY(lines.Next());
    if (!line) break;
    if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
    const base::Level level = ParseLogLevel(*line);
    if (level < min_level) continue;
    // Only the lines of the page are parsed whole.
    if (skip > 0) {
      --skip;
      continue;
    }
    messages.push_back(Message{ParseLogTime(*line), level, ParseLogMessage(*line)});
  }
  return messages;
}

}  // namespace

base::Result<std::vector<Message>> ReadLogPage(const std::string& path, base::Level min_level,
                                               size_t skip, size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::vector<Message>{};
    return base::Errorf("failed to open log file %s: %s", path, std::strerror(errno));
  }
  auto page = ReadPage(fd, path, min_level, skip, limit);
  ::close(fd);
  return page;
}

base::Result<std::vector<Message>> ReadLogFile(const std::string& path, base::Level min_level) {
  return ReadLogPage(path, min_level, 0, std::numeric_limits<size_t>::max());
}

base::Result<> ClearLogFiles(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return base::Errorf("failed to remove log file %s: %s", path, std::strerror(errno));
  }
  return {};
}

}  // namespace brendolax::logging
