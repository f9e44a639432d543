#include "core/platform/readers/zip_archive.h"

#include <zip.h>

#include "core/base/format.h"

namespace brendolax::platform {

namespace {

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace

base::Result<std::shared_ptr<ZipArchive>> ZipArchive::Open(const std::string& path) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (archive == nullptr) return base::Errorf("open %s: %s", path, ZipErrorText(code));
  return std::shared_ptr<ZipArchive>(new ZipArchive(archive, path));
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
  std::lock_guard lock(mu_);
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* entry = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (entry != nullptr && name == entry) return static_cast<uint64_t>(i);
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
