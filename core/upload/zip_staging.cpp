#include "core/upload/zip_staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "core/base/format.h"
#include "core/base/joined_error.h"
#include "core/platform/paths.h"
#include "core/platform/readers/original_reader.h"
#include "core/platform/readers/zip_path.h"
#include "core/platform/readers/zip_reader.h"
#include "core/utils/path_error.h"

namespace brendolax::upload {

namespace {

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kCopyMode = 0666;  // less the file-creation mask
constexpr size_t kCopyBuffer = 256 * 1024;
// The longest name of one folder entry on the file systems the cache lives on.
constexpr size_t kMaxNameBytes = 255;
// A longer "extension" is part of the name.
constexpr size_t kMaxExtensionBytes = 16;

// `name` cut to fit one folder entry: the end of a long name gives way before its
// extension, which the tools and readers go by, and no character is cut in two. Names
// inside archives may be longer than any folder entry.
std::string FittingName(std::string_view name) {
  if (name.size() <= kMaxNameBytes) return std::string(name);
  const size_t dot = name.rfind('.');
  const std::string_view extension =
      dot != std::string_view::npos && dot > 0 && name.size() - dot <= kMaxExtensionBytes
          ? name.substr(dot)
          : std::string_view();
  size_t kept = kMaxNameBytes - extension.size();
  // Back to the first byte of the character that would be cut.
  while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
  return std::string(name.substr(0, kept)) + std::string(extension);
}

// Each element of a relative "/"-separated path made to fit one folder entry.
std::string FittingPath(std::string_view path) {
  std::string fitted;
  for (size_t start = 0; start <= path.size();) {
    const size_t end = std::min(path.find('/', start), path.size());
    if (start > 0) fitted += '/';
    fitted += FittingName(path.substr(start, end - start));
    start = end + 1;
  }
  return fitted;
}

// A member name that stays inside any folder it is joined to: relative, without "..",
// backslashes or NUL. `raw` is the member part of the reference as written.
bool IsPlainRelativeName(std::string_view raw, std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  if (raw.find_first_of(std::string_view("\\\0", 2), 1) != std::string_view::npos) return false;
  for (size_t start = 0; start <= name.size();) {
    const size_t end = std::min(name.find('/', start), name.size());
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// Writes everything the member yields to the new file `fd`.
base::Result<> CopyInto(base::Reader& member, int fd, const std::string& path) {
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kCopyBuffer);
  for (;;) {
    size_t n = BX_TRY(member.Read({buffer.get(), kCopyBuffer}));
    if (n == 0) return base::Ok();
    for (const uint8_t* at = buffer.get(); n > 0;) {
      const ssize_t written = ::write(fd, at, n);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return utils::PathError("write", path, errno);
      at += written;
      n -= static_cast<size_t>(written);
    }
  }
}

// Extracts into a folder that exists and is empty.
base::Result<> Extract(platform::ZipFileReader& member, const std::string& target) {
  BX_TRY(platform::MakeDirectories(platform::DirectoryOf(target), kFolderMode));
  const int fd =
      ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kCopyMode);
  if (fd < 0) return utils::PathError("open", target, errno);
  base::Result<> copied = CopyInto(member, fd, target);
  base::Result<> closed =
      ::close(fd) == 0 ? base::Ok() : base::Result<>(utils::PathError("close", target, errno));
  return base::JoinErrors(std::move(copied), std::move(closed));
}

}  // namespace

std::string StagingDirectory(const std::string& cache_directory, int64_t media_id) {
  return utils::CleanPath(cache_directory + "/takeout/" + base::Sprintf("upload_%06d", media_id));
}

base::Result<> RemoveStagingDirectory(const std::string& directory) {
  std::error_code ec;
  std::filesystem::remove_all(directory, ec);
  if (ec) return base::Errorf("failed to remove staging directory %s: %s", directory, ec.message());
  return base::Ok();
}

base::Result<StagedMember> StageZipMember(const std::string& cache_directory, int64_t media_id,
                                          const std::string& reference) {
  const std::optional<platform::ZipMemberPath> split = platform::SplitZipPath(reference);
  if (!split) return base::Errorf("invalid file path: %s", reference);
  if (split->escapes) {
    return base::Errorf("refusing to extract zip member of %s: it climbs out of its archive",
                        reference);
  }
  // The name the member is looked up by, checked before the archive is even opened.
  const std::string name = platform::ZipMemberName(split->member);
  const std::string staging = StagingDirectory(cache_directory, media_id);
  const std::string target = utils::CleanPath(staging + "/" + FittingPath(name));
  if (!IsPlainRelativeName(split->member, name) || !target.starts_with(staging + "/")) {
    return base::Errorf("refusing to extract zip member %q: not a plain relative path",
                        split->member);
  }
  std::unique_ptr<platform::ZipFileReader> member = BX_TRY(platform::NewZipFileReader(reference));
  const platform::CloseOnExit close_member{*member};

  BX_TRY(RemoveStagingDirectory(staging));
  BX_TRY(platform::MakeDirectories(platform::DirectoryOf(staging), kFolderMode));
  if (::mkdir(staging.c_str(), kFolderMode) != 0) return utils::PathError("mkdir", staging, errno);
  if (auto extracted = Extract(*member, target); !extracted) {
    return base::JoinErrors(std::move(extracted), RemoveStagingDirectory(staging)).error();
  }
  return StagedMember{staging, target};
}

}  // namespace brendolax::upload
