// An open zip archive and the decompressing streams of its members (libzip underneath).
//
// libzip allows one thread at a time on an archive and its open members, so every call
// into it takes the archive's mutex: members of one archive may be read from several
// threads at once. A member stream keeps its archive alive until it is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/base/io.h"

struct zip;
struct zip_file;

namespace brendolax::platform {

class ZipMemberStream;

class ZipArchive : public std::enable_shared_from_this<ZipArchive> {
 public:
  static base::Result<std::shared_ptr<ZipArchive>> Open(const std::string& path);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  const std::string& path() const { return path_; }
  // The members' names as stored, in directory order.
  std::vector<std::string> Names() const;
  // The first member in directory order whose name equals `name` byte for byte.
  std::optional<uint64_t> Find(std::string_view name) const;
  // The member's uncompressed size as the directory records it.
  int64_t UncompressedSize(uint64_t index) const;
  base::Result<std::unique_ptr<ZipMemberStream>> OpenMember(uint64_t index);

 private:
  friend class ZipMemberStream;
  ZipArchive(zip* archive, std::string path) : archive_(archive), path_(std::move(path)) {}
  // The text of the archive's last error.
  std::string LastError() const;

  mutable std::mutex mu_;
  zip* archive_;
  const std::string path_;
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

}  // namespace brendolax::platform
