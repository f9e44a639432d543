// The archives of one import run. Each is opened on first use and stays open
// until the run ends, so that reading thousands of sidecars reads each
// archive's directory once, and members are found by their stored names through
// an index of that directory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/platform/readers/zip_archive.h"

namespace brendolax::takeout {

// Sidecars and album files are read whole into memory. A few kilobytes is what
// Takeout writes; a small archive can still hold a member that inflates to
// gigabytes.
inline constexpr int64_t kMaxMetadataBytes = int64_t{8} << 20;

class TakeoutArchive {
 public:
  static base::Result<std::unique_ptr<TakeoutArchive>> Open(const std::string& path);

  const std::string& path() const { return archive_->path(); }
  // The members in directory order and each one's name as stored (valid while the
  // archive is open); a position is the member's index.
  uint64_t Count() const { return archive_->Count(); }
  std::string_view Name(uint64_t index) const { return archive_->Name(index); }
  // The first member in directory order with this stored name.
  std::optional<uint64_t> Find(std::string_view name) const { return archive_->FindStored(name); }

  base::Result<std::unique_ptr<platform::ZipMemberStream>> OpenMember(uint64_t index);
  // The whole content of a member, refused when it holds more than `max_bytes`.
  base::Result<std::string> ReadMember(uint64_t index, int64_t max_bytes);

 private:
  explicit TakeoutArchive(std::shared_ptr<platform::ZipArchive> archive);

  std::shared_ptr<platform::ZipArchive> archive_;
};

struct ArchiveMember {
  TakeoutArchive* archive;
  uint64_t index;
};

class ArchiveSet {
 public:
  // The archive at `path`, opened now or earlier in the run.
  base::Result<TakeoutArchive*> Open(const std::string& path);

  // The member that `name` names inside the archive at `zip_path`.
  base::Result<ArchiveMember> Member(const std::string& zip_path, std::string_view name);

  // The member behind a full path (archive path, "/", entry name). The archive
  // is the longest prefix ending in ".zip" and followed by "/" that is an
  // archive of the run or an existing regular file; what follows is the entry's
  // stored name, taken only when it is a safe one (IsSafeEntryName). Nothing is
  // cleaned.
  base::Result<ArchiveMember> Resolve(std::string_view full_path);

 private:
  std::map<std::string, std::unique_ptr<TakeoutArchive>, std::less<>> open_;
};

}  // namespace brendolax::takeout
