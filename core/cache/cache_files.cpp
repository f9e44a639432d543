#include "core/cache/cache_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "core/base/format.h"
#include "core/cache/cache.h"
#include "core/utils/path_error.h"
#include "core/utils/process/partial_file.h"

namespace brendolax::cache::files {

namespace {

bool WriteAll(int fd, std::span<const uint8_t> data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data = data.subspan(static_cast<size_t>(n));
  }
  return true;
}

// Reads an open file; closes it when dropped.
class EntryReader : public base::Reader {
 public:
  EntryReader(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~EntryReader() override { ::close(fd_); }
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;

  base::Result<size_t> Read(std::span<uint8_t> buffer) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) return utils::PathError("read", path_, errno);
    }
  }

 private:
  int fd_;
  std::string path_;
};

base::Error NotExist(std::string_view path) {
  return base::Errorf("open %s: %w", path, ErrNotExist());
}

}  // namespace

base::Result<> MakePrivateDirs(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return base::Ok();
    return utils::PathError("mkdir", path, ENOTDIR);
  }
  const std::string parent = std::filesystem::path(path).parent_path().string();
  if (!parent.empty() && parent != path) BX_TRY(MakePrivateDirs(parent));
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return utils::PathError("mkdir", path, errno);
  }
  return base::Ok();
}

base::Result<TempFile> TempFile::CreateFor(const std::string& target) {
  // An unnamed file is linked into place by its descriptor, which older kernels allow only
  // through the descriptor's entry in /proc (LinkUnnamed).
  static const bool kLinkable = ::access("/proc/self/fd", X_OK) == 0;
  std::string folder = std::filesystem::path(target).parent_path().string();
  if (folder.empty()) folder = ".";
  if (kLinkable) {
    // 0666 less the file-creation mask, as every cached file gets.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) return TempFile(fd, std::move(folder), false);
    // Older kernels answer EISDIR, file systems without unnamed files EOPNOTSUPP.
    if (errno != EOPNOTSUPP && errno != EISDIR) return utils::PathError("open", folder, errno);
  }
  return CreateNamedFor(target);
}

base::Result<TempFile> TempFile::CreateNamedFor(const std::string& target) {
  for (;;) {
    std::string path = utils::PartialPathFor(target);
    // 0666 less the file-creation mask, as every cached file gets.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return TempFile(fd, std::move(path), true);
    if (errno != EEXIST) return utils::PathError("open", path, errno);
  }
}

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      named_(std::exchange(other.named_, false)) {}

TempFile::~TempFile() {
  if (fd_ >= 0) ::close(fd_);
  if (named_) ::unlink(path_.c_str());
}

base::Result<int64_t> TempFile::CopyFrom(base::Reader& reader) {
  // Not zeroed: only what a read fills is written.
  constexpr size_t kBufferBytes = 64 * 1024;
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kBufferBytes);
  int64_t total = 0;
  for (;;) {
    const size_t n = BX_TRY(reader.Read(std::span(buffer.get(), kBufferBytes)));
    if (n == 0) return total;
    if (!WriteAll(fd_, std::span(buffer.get(), n))) return utils::PathError("write", path_, errno);
    total += static_cast<int64_t>(n);
  }
}

base::Result<> TempFile::Write(std::span<const uint8_t> bytes) {
  if (!WriteAll(fd_, bytes)) return utils::PathError("write", path_, errno);
  return base::Ok();
}

namespace {

// Whether the kernel links a file by its descriptor alone; older ones ask a capability
// for that and answer ENOENT.
std::atomic<bool> links_by_descriptor{true};

// Links the unnamed file open as `fd` at `path`, which must not exist.
bool LinkUnnamed(int fd, const std::string& path) {
  if (links_by_descriptor.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT) return false;
  }
  // The descriptor's entry in /proc names the file without that capability.
  const std::string self = fmt::format("/proc/self/fd/{}", fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return false;
  }
  links_by_descriptor.store(false, std::memory_order_relaxed);
  return true;
}

}  // namespace

base::Result<> TempFile::NameFor(const std::string& target) {
  for (;;) {
    std::string path = utils::PartialPathFor(target);
    if (LinkUnnamed(fd_, path)) {
      path_ = std::move(path);
      named_ = true;
      return base::Ok();
    }
    if (errno != EEXIST) return utils::PathError("link", path, errno);
  }
}

base::Result<int64_t> TempFile::CommitAs(const std::string& target) {
  if (!named_) {
    // A target that is not there yet takes the file at once, with nothing to replace.
    if (LinkUnnamed(fd_, target)) {
      if (::close(std::exchange(fd_, -1)) == 0) return 0;
      const int err = errno;
      ::unlink(target.c_str());
      return utils::PathError("close", target, err);
    }
    if (errno != EEXIST) return utils::PathError("link", target, errno);
    BX_TRY(NameFor(target));
  }
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return utils::PathError("close", path_, errno);
  // The replaced size is read just before the rename: a concurrent store of the same
  // entry between the two is the one the rename then replaces unmeasured.
  struct stat st {};
  const int64_t replaced = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
  if (::rename(path_.c_str(), target.c_str()) != 0) {
    return utils::PathError("rename", path_, errno);
  }
  named_ = false;
  return replaced;
}

Presence Probe(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const bool absent = errno == ENOENT || errno == ENOTDIR;
    return {absent ? Presence::State::kMissing : Presence::State::kUnknown, 0};
  }
  const bool empty_file = !S_ISDIR(st.st_mode) && st.st_size == 0;
  return {empty_file ? Presence::State::kMissing : Presence::State::kPresent, st.st_size};
}

base::Result<std::unique_ptr<base::Reader>> OpenEntry(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return NotExist(path);
    return utils::PathError("open", path, errno);
  }
  auto reader = std::make_unique<EntryReader>(fd, path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return utils::PathError("stat", path, errno);
  if (!S_ISDIR(st.st_mode) && st.st_size == 0) return NotExist(path);
  return reader;
}

base::Result<> RemoveOtherEntries(const std::string& folder, std::string_view keep) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec == std::errc::no_such_file_or_directory) return base::Ok();
  for (std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == keep || utils::IsPartialName(name)) continue;
    BX_TRY(RemoveAll(it->path().string()));
  }
  if (ec) return utils::PathError("readdir", folder, ec.value());
  return base::Ok();
}

base::Result<> RemoveAll(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return utils::PathError("remove", path, ec.value());
  return base::Ok();
}

}  // namespace brendolax::cache::files
