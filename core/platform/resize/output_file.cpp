#include "core/platform/resize/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/utils/path_error.h"
#include "core/utils/process/partial_file.h"

namespace brendolax::platform {

base::Result<OutputFile> OutputFile::Create(const std::string& target, mode_t mode) {
  // Random names keep concurrent writers of one target apart; O_EXCL skips a name that
  // is taken all the same.
  for (int attempt = 0;; ++attempt) {
    std::string temp = utils::PartialPathFor(target);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return OutputFile(fd, target, std::move(temp));
    if (errno != EEXIST || attempt == 8) return utils::PathError("open", temp, errno);
  }
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, {})) {}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

base::Result<> OutputFile::Write(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return utils::PathError("write", temp_, errno);
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return base::Ok();
}

base::Result<> OutputFile::Commit() {
  const int fd = std::exchange(fd_, -1);
  // A failed close may have lost what was written: the target must not get it.
  if (::close(fd) != 0) return utils::PathError("close", temp_, errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    return utils::PathError("rename", temp_, errno);
  }
  temp_.clear();
  utils::RemoveStalePartials(target_);
  return base::Ok();
}

}  // namespace brendolax::platform
