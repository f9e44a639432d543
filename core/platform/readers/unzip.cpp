/*
 * Turns a zip member reference into a real file by streaming the member through a fixed buffer
 * into a newly opened or truncated target. The member is opened before anything is made on disk,
 * so a bad reference leaves neither folder nor file. Once the target is open, each failure passes
 * through one place that removes it.
 */
#include "core/platform/readers/unzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/platform/paths.h"
#include "core/platform/readers/zip_path.h"
#include "core/platform/readers/zip_reader.h"
#include "core/utils/path_error.h"

namespace brendolax::platform {

namespace {

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kCopyMode = 0600;

base::Result<> WriteAll(int fd, std::span<const uint8_t> data, const std::string& path) {
  // A write may take only part of the data, so the loop goes on with the rest; one interrupted by
  // a signal is simply tried again.
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return utils::PathError("write", path, errno);
    }
    data = data.subspan(static_cast<size_t>(n));
  }
  return base::Ok();
}

// An error can come as late as the last read, where a member's checksum is compared, so the file
// is complete only when this returns Ok.
base::Result<> Copy(base::Reader& from, int fd, const std::string& path) {
  std::vector<uint8_t> buffer(256 * 1024);
  for (;;) {
    const size_t n = BX_TRY(from.Read(buffer));
    if (n == 0) return base::Ok();
    BX_TRY(WriteAll(fd, std::span(buffer).first(n), path));
  }
}

}  // namespace

base::Result<UnzippedPath> GetUnzippedPath(const std::string& path, const std::string& directory) {
  const std::optional<ZipMemberPath> split = SplitZipPath(path);
  if (!split) return UnzippedPath{path, false};
  std::unique_ptr<ZipFileReader> member = BX_TRY(NewZipFileReader(path));
  // Joined with a separator, so a member part written with backslashes stays inside.
  const std::string target = utils::CleanPath(directory + "/" + split->member);
  BX_TRY(MakeDirectories(DirectoryOf(target), kFolderMode));

  const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kCopyMode);
  if (fd < 0) return utils::PathError("open", target, errno);
  // A file that was already there keeps its old mode through O_CREAT.
  base::Result<> copied = fchmod(fd, kCopyMode) == 0
                              ? Copy(*member, fd, target)
                              : base::Result<>(utils::PathError("chmod", target, errno));
  close(fd);
  if (!copied) {
    unlink(target.c_str());
    return std::move(copied).error();
  }
  return UnzippedPath{target, true};
}

}  // namespace brendolax::platform
