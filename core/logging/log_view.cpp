#include "core/logging/log_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/base/format.h"

namespace brendolax::logging {

namespace {

constexpr size_t kReadBytes = size_t{1} << 20;

// Calls `line(offset, text)` for each line of the file's bytes [from, to), in
// order: the text between line feeds without a carriage return before the feed,
// and a last line that lacks its feed. Stops early when `line` returns false.
template <class OnLine>
base::Result<> ForwardLines(int fd, const std::string &path, off_t from, off_t to, OnLine &&line) {
  std::vector<char> buffer(kReadBytes);
  size_t lo = 0, hi = 0;  // the bytes not given yet are buffer[lo, hi)
  off_t at = from;        // the file offset of buffer[0]
  off_t next = from;      // of the next byte to read
  const auto give = [&](size_t end) {
    if (end - lo > kMaxLogLineBytes) {
      return base::Result<bool>(base::Errorf("failed to read log file %s: line too long", path));
    }
    std::string_view text(buffer.data() + lo, end - lo);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return base::Result<bool>(line(at + static_cast<off_t>(lo), text));
  };
  for (;;) {
    if (const void *feed = std::memchr(buffer.data() + lo, '\n', hi - lo)) {
      const auto end = static_cast<size_t>(static_cast<const char *>(feed) - buffer.data());
      if (!BX_TRY(give(end))) return base::Ok();
      lo = end + 1;
      continue;
    }
    if (next == to) {
      if (hi > lo) BX_TRY(give(hi));
      return base::Ok();
    }
    if (hi - lo > kMaxLogLineBytes) {
      return base::Errorf("failed to read log file %s: line too long", path);
    }
    std::memmove(buffer.data(), buffer.data() + lo, hi - lo);
    at += static_cast<off_t>(lo);
    hi -= lo;
    lo = 0;
    const auto want = static_cast<size_t>(std::min<off_t>(kReadBytes, to - next));
    if (buffer.size() < hi + want) buffer.resize(hi + want);
    const ssize_t n = ::pread(fd, buffer.data() + hi, want, next);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Errorf("failed to read log file %s: %s", path, std::strerror(errno));
    }
    if (n == 0) return base::Errorf("failed to read log file %s: it shrank while read", path);
    hi += static_cast<size_t>(n);
    next += n;
  }
}

}  // namespace

base::Result<LogView> LogView::Open(const std::string &path, base::Level min_level) {
  LogView view(path, min_level);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return view;
    return base::Errorf("failed to open log file %s: %s", path, std::strerror(errno));
  }
  view.fd_ = std::shared_ptr<const int>(new int(fd), [](const int *p) {
    ::close(*p);
    delete p;
  });
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return base::Errorf("failed to read log file %s: %s", path, std::strerror(errno));
  }
  view.size_ = st.st_size;
  BX_TRY(ForwardLines(fd, path, 0, view.size_, [&](off_t offset, std::string_view line) {
    if (ParseLogLevel(line) < min_level) return true;
    if (view.count_ % view.stride_ == 0) {
      if (view.places_.size() == kMaxLogViewPlaces) {
        // Every other place goes: the stride doubles and
        // the memory stays.
        for (size_t k = 0; k < view.places_.size() / 2; ++k) view.places_[k] = view.places_[2 * k];
        view.places_.resize(view.places_.size() / 2);
        view.stride_ *= 2;
      }
      if (view.count_ % view.stride_ == 0) view.places_.push_back(offset);
    }
    ++view.count_;
    return true;
  }));
  return view;
}

base::Result<const Message *> LogView::At(size_t index) {
  if (index >= count_) {
    return base::Errorf("log line %d of %s: only %d lines", index, path_, count_);
  }
  const size_t wanted = count_ - 1 - index;  // in file order
  if (wanted < window_first_ || wanted >= window_first_ + window_.size()) {
    // The window ends at the wanted line, since lines are mostly asked for
    // newest first, and holds a whole window's lines even when the wanted
    // line is near the start of its place's stride: a window cut at that
    // place would hold a few lines, and a walk would read the file again
    // every few lines.
    const size_t end = wanted + 1;
    BX_TRY(LoadWindow(end > kLogViewWindow ? end - kLogViewWindow : 0, end));
  }
  return &window_[wanted - window_first_];
}

base::Result<> LogView::LoadWindow(size_t first, size_t end) {
  window_.clear();
  window_first_ = first;
  size_t counted = first / stride_ * stride_;
  BX_TRY(
      ForwardLines(*fd_, path_, places_[first / stride_], size_, [&](off_t, std::string_view line) {
        const base::Level level = ParseLogLevel(line);
        if (level < min_level_) return true;
        if (counted >= first)
          window_.push_back(Message{ParseLogTime(line), level, ParseLogMessage(line)});
        return ++counted < end;
      }));
  if (window_.size() != end - first) {
    window_.clear();
    return base::Errorf("failed to read log file %s: it changed while read", path_);
  }
  return base::Ok();
}

}  // namespace brendolax::logging
