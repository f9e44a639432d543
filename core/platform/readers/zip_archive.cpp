#include "core/platform/readers/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/format.h"
#include "core/platform/readers/zip_path.h"
#include "core/utils/path_error.h"

namespace brendolax::platform {

namespace {

// Deflate cannot expand a byte into more than about 1032; no member of a photo archive
// comes near it.
constexpr uint64_t kMaxExpansion = 1032;

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

FileIdentity IdentityOfStatus(const struct stat& st) {
  return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                      int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace

base::Result<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return utils::PathError("stat", path, errno);
  return IdentityOfStatus(st);
}

base::Result<std::unique_ptr<ZipArchive>> ZipArchive::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return utils::PathError("open", path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return base::Errorf("open %s: not a regular file", path);
  }
  int code = 0;
  // libzip reads through a duplicate of the descriptor and closes ours only on success.
  zip_t* archive = zip_fdopen(fd, 0, &code);
  if (archive == nullptr) {
    ::close(fd);
    return base::Errorf("open %s: %s", path, ZipErrorText(code));
  }
  return std::unique_ptr<ZipArchive>(new ZipArchive(archive, path, IdentityOfStatus(st)));
}

ZipArchive::ZipArchive(zip* archive, std::string path, FileIdentity identity)
    : archive_(archive), path_(std::move(path)), identity_(identity) {
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  by_name_.reserve(static_cast<size_t>(std::max<zip_int64_t>(count, 0)));
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<uint64_t>(i);
    const char* name = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
    if (name == nullptr) continue;
    by_name_.try_emplace(name, index);
    // A name written with "\" is found with "/" too.
    if (std::strchr(name, '\\') != nullptr) by_slashed_name_.try_emplace(ZipMemberName(name), index);
  }
}

ZipArchive::~ZipArchive() { zip_discard(archive_); }

std::string ZipArchive::LastError() const { return zip_error_strerror(zip_get_error(archive_)); }

std::vector<std::string> ZipArchive::Names() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> names;
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    names.emplace_back(name ? name : "");
  }
  return names;
}

std::optional<uint64_t> ZipArchive::Find(std::string_view name) const {
  // The index is made once and only read afterwards: no lock needed.
  if (auto it = by_name_.find(std::string(name)); it != by_name_.end()) return it->second;
  if (auto it = by_slashed_name_.find(std::string(name)); it != by_slashed_name_.end()) {
    return it->second;
  }
  return std::nullopt;
}

int64_t ZipArchive::UncompressedSize(uint64_t index) const {
  std::lock_guard lock(mu_);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return 0;
  return static_cast<int64_t>(st.size);
}

base::Result<int64_t> ZipArchive::CheckedSize(uint64_t index) const {
  std::lock_guard lock(mu_);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, index, 0, &st) != 0) {
    return base::Errorf("stat member %d of %s: %s", index, path_, LastError());
  }
  constexpr uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
  if ((st.valid & kNeeded) != kNeeded) return int64_t{0};
  const bool stored = st.comp_method == ZIP_CM_STORE;
  const bool fits = st.comp_size <= static_cast<uint64_t>(identity_.size) &&
                    (stored ? st.size == st.comp_size : st.size / kMaxExpansion <= st.comp_size);
  if (!fits) {
    return base::Errorf("member %s declares %d bytes in %d compressed bytes of %s",
                        st.name ? st.name : "", st.size, st.comp_size, path_);
  }
  return static_cast<int64_t>(st.size);
}

base::Result<std::unique_ptr<ZipMemberStream>> ZipArchive::OpenMember(uint64_t index) {
  std::lock_guard lock(mu_);
  const char* name = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
  const std::string member = name ? name : "";
  zip_file_t* file = zip_fopen_index(archive_, index, 0);
  if (file == nullptr) return base::Errorf("open %s in %s: %s", member, path_, LastError());
  return std::unique_ptr<ZipMemberStream>(
      new ZipMemberStream(shared_from_this(), file, member));
}

ZipMemberStream::~ZipMemberStream() { (void)Close(); }

base::Result<size_t> ZipMemberStream::Read(std::span<uint8_t> buffer) {
  std::lock_guard lock(archive_->mu_);
  if (file_ == nullptr) return base::Errorf("read %s: file already closed", name_);
  const zip_int64_t n = zip_fread(file_, buffer.data(), buffer.size());
  if (n < 0) {
    return base::Errorf("read %s: %s", name_, zip_error_strerror(zip_file_get_error(file_)));
  }
  return static_cast<size_t>(n);
}

base::Result<> ZipMemberStream::Close() {
  std::lock_guard lock(archive_->mu_);
  if (file_ == nullptr) return base::Ok();
  const int code = zip_fclose(file_);
  file_ = nullptr;
  if (code != 0) return base::Errorf("close %s: %s", name_, ZipErrorText(code));
  return base::Ok();
}

}  // namespace brendolax::platform
