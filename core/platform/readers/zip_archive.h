// An open zip archive and the decompressing streams of its members (libzip underneath).
//
// libzip allows one thread at a time on an archive and its open members, so every call
// into it takes the archive's mutex: members of one archive may be read from several
// threads at once. A member stream keeps its archive alive until it is closed.
//
// Members are found through an index of their names made when the archive opens, by
// the name as stored and by that name with "\" read as "/", the first of equal names
// winning. A member's recorded size is believed only as far as its compressed bytes can
// hold it, since readers size their buffers by it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/error.h"
#include "core/base/io.h"

struct zip;
struct zip_file;

namespace brendolax::platform {

class ZipMemberStream;

// What tells one file at a path from another that replaced it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

class ZipArchive : public std::enable_shared_from_this<ZipArchive> {
 public:
  // The archive is owned by a shared pointer before any member is opened.
  static base::Result<std::unique_ptr<ZipArchive>> Open(const std::string& path);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  const std::string& path() const { return path_; }
  // The file that was opened.
  const FileIdentity& identity() const { return identity_; }
  // The members' names as stored, in directory order.
  std::vector<std::string> Names() const;
  // The member whose name as stored equals `name` byte for byte, else the one whose name
  // with "\" read as "/" equals it; the first in directory order of equal names.
  std::optional<uint64_t> Find(std::string_view name) const;
  // The member's uncompressed size as the directory records it (0 when unknown).
  int64_t UncompressedSize(uint64_t index) const;
  // The same size, refused when the member's compressed bytes could not hold that many
  // ("member %s declares %d bytes in %d compressed bytes of %s").
  base::Result<int64_t> CheckedSize(uint64_t index) const;
  base::Result<std::unique_ptr<ZipMemberStream>> OpenMember(uint64_t index);

 private:
  friend class ZipMemberStream;
  ZipArchive(zip* archive, std::string path, FileIdentity identity);
  // The text of the archive's last error.
  std::string LastError() const;

  mutable std::mutex mu_;
  zip* archive_;
  const std::string path_;
  const FileIdentity identity_;
  std::unordered_map<std::string, uint64_t> by_name_;
  std::unordered_map<std::string, uint64_t> by_slashed_name_;
};

// The decompressed bytes of one member; the CRC is checked at its end.
class ZipMemberStream : public base::Reader {
 public:
  ~ZipMemberStream() override;
  ZipMemberStream(const ZipMemberStream&) = delete;
  ZipMemberStream& operator=(const ZipMemberStream&) = delete;

  base::Result<size_t> Read(std::span<uint8_t> buffer) override;
  // Later calls do nothing.
  base::Result<> Close();

 private:
  friend class ZipArchive;
  ZipMemberStream(std::shared_ptr<ZipArchive> archive, zip_file* file, std::string name)
      : archive_(std::move(archive)), file_(file), name_(std::move(name)) {}

  std::shared_ptr<ZipArchive> archive_;
  zip_file* file_;
  const std::string name_;
};

// The identity of the file at `path`, links followed.
base::Result<FileIdentity> IdentityOf(const std::string& path);

}  // namespace brendolax::platform
