/*
 * Opens the zip files of an import run and reads members out of them. Resolve splits a full path
 * into archive and entry name, Member looks the name up in the archive that Open gives, and the
 * caller reads through the resulting pointer and index. An ArchiveSet owns its archives, so an
 * ArchiveMember is valid only as long as the set it came from.
 */
#include "core/takeout/archives.h"

#include <algorithm>

#include "core/base/format.h"
#include "core/platform/paths.h"
#include "core/takeout/entry_names.h"

namespace brendolax::takeout {

namespace {

constexpr std::string_view kZipSeparator = ".zip/";

}  // namespace

base::Result<std::unique_ptr<TakeoutArchive>> TakeoutArchive::Open(const std::string& path) {
  return std::unique_ptr<TakeoutArchive>(
      new TakeoutArchive(BX_TRY(platform::ZipArchive::Open(path))));
}

TakeoutArchive::TakeoutArchive(std::shared_ptr<platform::ZipArchive> archive)
    : archive_(std::move(archive)) {}

base::Result<std::unique_ptr<platform::ZipMemberStream>> TakeoutArchive::OpenMember(
    uint64_t index) {
  return archive_->OpenMember(index);
}

base::Result<std::string> TakeoutArchive::ReadMember(uint64_t index, int64_t max_bytes) {
  const std::string_view name = Name(index);
  const auto too_large = [&] {
    return base::Errorf("%s inflates to more than %d bytes", name, max_bytes);
  };
  // The directory's size is checked first and the bytes read after it too: a
  // crafted directory can understate what the member inflates to.
  if (archive_->UncompressedSize(index) > max_bytes) return too_large();
  std::unique_ptr<platform::ZipMemberStream> member = BX_TRY(archive_->OpenMember(index));
  std::string content;
  uint8_t buffer[16384];
  for (;;) {
    const size_t n = BX_TRY(member->Read(buffer));
    if (n == 0) break;
    // Tested before the append, so `content` never grows past the limit; exactly `max_bytes` still
    // passes.
    if (static_cast<int64_t>(content.size() + n) > max_bytes) return too_large();
    content.append(reinterpret_cast<const char*>(buffer), n);
  }
  BX_TRY(member->Close());
  return content;
}

base::Result<TakeoutArchive*> ArchiveSet::Open(const std::string& path) {
  if (const auto it = open_.find(path); it != open_.end()) return it->second.get();
  std::unique_ptr<TakeoutArchive> archive = BX_TRY(TakeoutArchive::Open(path));
  // The map holds the archive through a unique_ptr, so the pointer given out stays valid as later
  // archives are added.
  return open_.emplace(path, std::move(archive)).first->second.get();
}

base::Result<ArchiveMember> ArchiveSet::Member(const std::string& zip_path, std::string_view name) {
  TakeoutArchive* archive = BX_TRY(Open(zip_path));
  const std::optional<uint64_t> index = archive->Find(name);
  if (!index) return base::Errorf("file %s not found in zip", name);
  return ArchiveMember{archive, *index};
}

base::Result<ArchiveMember> ArchiveSet::Resolve(std::string_view full_path) {
  for (size_t at = full_path.rfind(kZipSeparator); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : full_path.rfind(kZipSeparator, at - 1)) {
    // `end` is the slash after ".zip": for "a.zip/b" `at` is 1 and `end` is 5, which gives "a.zip"
    // and "b".
    const size_t end = at + kZipSeparator.size() - 1;
    const std::string zip_path(full_path.substr(0, end));
    if (!open_.contains(zip_path) && !platform::IsRegularFile(zip_path)) continue;
    const std::string_view name = full_path.substr(end + 1);
    // An unsafe name ends the search instead of trying a shorter prefix.
    if (!IsSafeEntryName(name)) break;
    return Member(zip_path, name);
  }
  return base::Errorf("invalid file path: %s", full_path);
}

}  // namespace brendolax::takeout
