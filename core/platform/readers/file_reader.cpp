/*
 * Wraps a POSIX descriptor that each factory function opens through OpenReadOnly and hands to the
 * reader as its owner. Reading, seeking and closing all work on that descriptor, where -1 marks a
 * closed reader and makes further operations fail. IosCopyingReader also keeps the path, to
 * measure and delete its copy.
 */
#include "core/platform/readers/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/base/format.h"
#include "core/base/log.h"
#include "core/utils/path_error.h"

namespace brendolax::platform {

namespace {

base::Error ClosedError(std::string_view op, const std::string& name) {
  return base::Error(std::string(op) + " " + name + ": file already closed");
}

}  // namespace

base::Result<int> FileReader::OpenReadOnly(const std::string& path) {
  // O_NONBLOCK: opening a pipe must not wait for its writer; the status then tells it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return utils::PathError("open", path, errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    const int err = errno;
    close(fd);
    return utils::PathError("stat", path, err);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return base::Errorf("open %s: not a regular file", path);
  }
  return fd;
}

// Only closes. The copy behind an IosCopyingReader stays on disk unless Release was called.
FileReader::~FileReader() {
  if (fd_ >= 0) close(fd_);
}

base::Result<size_t> FileReader::Read(std::span<uint8_t> buffer) {
  if (fd_ < 0) return ClosedError("read", name_);
  // A signal can interrupt the read before any data arrives; that is retried, not reported. A
  // result of 0 means the end of the file, or an empty buffer.
  for (;;) {
    const ssize_t n = read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return utils::PathError("read", name_, errno);
  }
}

base::Result<size_t> FileReader::ReadAt(std::span<uint8_t> buffer, int64_t offset) {
  if (fd_ < 0) return ClosedError("read", name_);
  for (;;) {
    const ssize_t n = pread(fd_, buffer.data(), buffer.size(), offset);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return utils::PathError("read", name_, errno);
  }
}

base::Result<int64_t> FileReader::Seek(int64_t offset, media::Whence whence) {
  if (fd_ < 0) return ClosedError("seek", name_);
  const int how = whence == media::Whence::kStart     ? SEEK_SET
                  : whence == media::Whence::kCurrent ? SEEK_CUR
                                                      : SEEK_END;
  const off_t at = lseek(fd_, offset, how);
  if (at < 0) return utils::PathError("seek", name_, errno);
  return static_cast<int64_t>(at);
}

base::Result<> FileReader::Close() {
  if (fd_ < 0) return ClosedError("close", name_);
  // The field is cleared before closing, so even when close reports an error neither the
  // destructor nor a second Close touches a descriptor number that may since belong to another
  // file.
  const int fd = std::exchange(fd_, -1);
  if (close(fd) != 0) return utils::PathError("close", name_, errno);
  return base::Ok();
}

base::Result<> FileReader::Release() {
  (void)Close();
  return base::Ok();
}

base::Result<> FileReader::Reset() {
  BX_TRY(Seek(0, media::Whence::kStart));
  return base::Ok();
}

int64_t FileReader::Size() const {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

base::Result<std::unique_ptr<FileReader>> NewFileReader(const std::string& path) {
  const int fd = BX_TRY(FileReader::OpenReadOnly(path));
  // Plain new, since std::make_unique cannot reach the protected constructor; this function can,
  // as a friend.
  return std::unique_ptr<FileReader>(new FileReader(fd, path));
}

base::Result<std::unique_ptr<PathReadCloserSizer>> NewPathReadCloserSizer(const std::string& path) {
  const int fd = BX_TRY(PathReadCloserSizer::OpenReadOnly(path));
  return std::unique_ptr<PathReadCloserSizer>(new PathReadCloserSizer(fd, path));
}

// The close result is ignored so that the deletion is attempted even after an earlier Close. A
// second Release fails, because the file is already gone.
base::Result<> IosCopyingReader::Release() {
  base::DefaultLogger().Debug("releasing ios reader", "file", path_);
  (void)Close();
  if (unlink(path_.c_str()) != 0) return utils::PathError("remove", path_, errno);
  return base::Ok();
}

int64_t IosCopyingReader::Size() const {
  // Asks by path and not by descriptor, so the size is still available after Close, until the copy
  // is deleted.
  struct stat st {};
  if (stat(path_.c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

base::Result<std::unique_ptr<IosCopyingReader>> NewIosCopyingReader(const std::string& url,
                                                                    const std::string& path) {
  const int fd = BX_TRY(IosCopyingReader::OpenReadOnly(path));
  return std::unique_ptr<IosCopyingReader>(new IosCopyingReader(fd, url, path));
}

}  // namespace brendolax::platform
