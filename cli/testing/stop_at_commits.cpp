// Loaded into brendolax-cli by the kill-point test through LD_PRELOAD: holds the program
// just before each transaction it commits to its library reaches the file and again just
// after, and tells the test through a pipe, so that the test can stop the whole process
// and take its data folder as a kill at that moment would leave it, between any two local
// writes, without a seam in the program.
//
// SQLite in WAL mode appends a transaction to "data.sqlite-wal" as frames written with
// pwrite: a 24-byte frame header by itself, then the page. The frame that ends a transaction
// holds the database's size after the commit in bytes 4 to 7 of its header; every other
// frame holds 0 there. A header written at or before the furthest frame since the log last
// began again (its 32-byte header at offset 0) is one SQLite mends in place, not a new frame.
//
// BX_COMMIT_STOPS names a folder with two pipes: at each stop the committing thread writes
// "<pid> before <n>" or "<pid> after <n>" to "stops", n counting the commits from 1, and
// waits for a byte on "go". LD_PRELOAD is removed at load, so that the tools the program runs
// do not load this.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

namespace {

using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);

constexpr size_t kWalHeaderSize = 32;
constexpr size_t kFrameHeaderSize = 24;

struct Stops {
  PwriteFn real_pwrite = nullptr;
  PwriteFn real_pwrite64 = nullptr;
  int stops_fd = -1;
  int go_fd = -1;

  // One commit at a time, and one stop: the program's other writers wait here meanwhile.
  std::mutex mu;
  long long commits = 0;
  off_t furthest_frame = -1;
  // The page that completes the last commit: its file and offset.
  std::atomic<int> pending_fd = -1;
  off_t pending_offset = -1;
};

Stops& TheStops() {
  static Stops stops;
  return stops;
}

bool IsWal(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target);
  return n > 0 && std::string_view(target, static_cast<size_t>(n)).ends_with("/data.sqlite-wal");
}

bool IsCommitHeader(const void* buffer) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  return (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
}

void Stop(const Stops& s, const char* when) {
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%d %s %lld\n", static_cast<int>(::getpid()), when,
                              s.commits);
  if (::write(s.stops_fd, line, static_cast<size_t>(n)) != n) return;
  char go;
  while (::read(s.go_fd, &go, 1) < 0) {
  }
}

ssize_t Write(PwriteFn real, int fd, const void* buffer, size_t size, off_t offset) {
  Stops& s = TheStops();
  if (s.go_fd < 0 || (size != kFrameHeaderSize && size != kWalHeaderSize && fd != s.pending_fd)) {
    return real(fd, buffer, size, offset);
  }
  std::lock_guard lock(s.mu);
  if (fd == s.pending_fd && offset == s.pending_offset) {
    s.pending_fd = -1;
    const ssize_t written = real(fd, buffer, size, offset);
    Stop(s, "after");
    return written;
  }
  if (size == kWalHeaderSize && offset == 0 && IsWal(fd)) {
    s.furthest_frame = -1;
  } else if (size == kFrameHeaderSize && offset > s.furthest_frame && IsWal(fd)) {
    s.furthest_frame = offset;
    if (IsCommitHeader(buffer)) {
      ++s.commits;
      Stop(s, "before");
      s.pending_fd = fd;
      s.pending_offset = offset + static_cast<off_t>(kFrameHeaderSize);
    }
  }
  return real(fd, buffer, size, offset);
}

__attribute__((constructor)) void Load() {
  Stops& s = TheStops();
  s.real_pwrite = reinterpret_cast<PwriteFn>(::dlsym(RTLD_NEXT, "pwrite"));
  s.real_pwrite64 = reinterpret_cast<PwriteFn>(::dlsym(RTLD_NEXT, "pwrite64"));
  if (const char* folder = std::getenv("BX_COMMIT_STOPS")) {
    s.stops_fd = ::open((std::string(folder) + "/stops").c_str(), O_WRONLY | O_CLOEXEC);
    s.go_fd = ::open((std::string(folder) + "/go").c_str(), O_RDONLY | O_CLOEXEC);
  }
  ::unsetenv("LD_PRELOAD");
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  return Write(TheStops().real_pwrite, fd, buffer, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset) {
  return Write(TheStops().real_pwrite64, fd, buffer, size, offset);
}
