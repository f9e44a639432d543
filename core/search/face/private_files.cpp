/*
 * Creates folders and files that only their owner can open, writes bytes in full and takes the
 * last element of a path. The mode is set at creation and again afterwards, because the creation
 * mode is cut by the umask and has no effect on an entry that already exists.
 */
#include "core/search/face/private_files.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/format.h"
#include "core/platform/paths.h"
#include "core/utils/path_error.h"

namespace brendolax::face {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

}  // namespace

base::Result<> MakePrivateFolder(const std::string& path) {
  BX_TRY(platform::MakeDirectories(path, kFolderMode));
  if (chmod(path.c_str(), kFolderMode) != 0) return utils::PathError("chmod", path, errno);
  return base::Ok();
}

base::Result<exec::UniqueFd> CreatePrivateFile(const std::string& path) {
  exec::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode));
  if (!fd) return utils::PathError("open", path, errno);
  // Works on the open descriptor before the caller receives it, so the mode is in place ahead of
  // the first write.
  if (fchmod(fd.get(), kFileMode) != 0) return utils::PathError("chmod", path, errno);
  return fd;
}

base::Result<> WriteAll(const exec::UniqueFd& fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd.get(), bytes.data(), bytes.size());
    // A signal that arrives before any byte is written is not a failure; the same bytes are tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Errorf("write: %s", strerror(errno));
    // A write may take fewer bytes than offered: if 4 of 10 go out, the loop continues with the
    // other 6.
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return base::Ok();
}

std::string BaseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // The loop above keeps the last character, so "//" arrives here as "/", while "/a/b//" goes on
  // as "/a/b" and gives "b".
  if (path == "/") return "/";
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace brendolax::face
