// An open zip archive and the decompressing streams of its members: stored and deflated
// members, read through zlib.
//
// The archive keeps its file open and its central directory in memory (zip_directory.h);
// members are read at their offsets, each stream on its own, so members of one archive
// may be read from several threads at once. A member stream keeps its archive alive
// until it is closed.
//
// Members are found through an index of their names made on the first look-up, by the
// name as stored and by that name with "\" read as "/", the first of equal names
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
#include "core/platform/readers/zip_directory.h"

namespace brendolax::platform {

class ZipMemberStream;
struct ZipInflater;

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
  // The members in directory order, and the name of each as stored (valid as long as the
  // archive).
  uint64_t Count() const { return directory_.entries.size(); }
  std::string_view Name(uint64_t index) const {
    return directory_.Name(directory_.entries.at(index));
  }
  // The first member in directory order whose name as stored equals `name` byte for byte.
  std::optional<uint64_t> FindStored(std::string_view name) const;
  // That member, else the first whose name with "\" read as "/" equals `name`.
  std::optional<uint64_t> Find(std::string_view name) const;
  // The member's uncompressed size as the directory records it (0 when unknown).
  int64_t UncompressedSize(uint64_t index) const;
  // The same size, refused when the member's compressed bytes could not hold that many
  // ("member %s declares %d bytes in %d compressed bytes of %s").
  base::Result<int64_t> CheckedSize(uint64_t index) const;
  base::Result<std::unique_ptr<ZipMemberStream>> OpenMember(uint64_t index);

 private:
  friend class ZipMemberStream;
  ZipArchive(int fd, ZipDirectory directory, std::string path, FileIdentity identity);
  // Made on the first look-up: a scan that only lists the names never needs it.
  void BuildIndex() const;
  // An inflater made before and given back, or a new one: a run that reads thousands of
  // small members would spend more on setting inflaters up than on inflating.
  std::unique_ptr<ZipInflater> TakeInflater();
  void GiveBack(std::unique_ptr<ZipInflater> inflater);

  const int fd_;
  const ZipDirectory directory_;
  const std::string path_;
  const FileIdentity identity_;
  mutable std::once_flag indexed_;
  // Open addressing over the stored names: each slot holds a member's index plus one, or
  // 0 when free.
  mutable std::vector<uint32_t> slots_;
  mutable std::unordered_map<std::string, uint64_t> by_slashed_name_;
  std::mutex idle_mu_;
  std::vector<std::unique_ptr<ZipInflater>> idle_inflaters_;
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
  // `read_ahead` compressed bytes from `data_offset` on are in the inflater's input.
  ZipMemberStream(std::shared_ptr<ZipArchive> archive, const ZipDirectoryEntry& entry,
                  uint64_t data_offset, uint64_t read_ahead, std::string name,
                  std::unique_ptr<ZipInflater> inflater);
  base::Result<size_t> ReadStored(std::span<uint8_t> buffer);
  base::Result<size_t> ReadDeflated(std::span<uint8_t> buffer);
  // Counts what was read into the checksum and checks the whole member at its end.
  base::Result<size_t> Produced(std::span<const uint8_t> bytes, bool ended);

  std::shared_ptr<ZipArchive> archive_;
  const ZipDirectoryEntry entry_;
  const std::string name_;
  uint64_t offset_;        // of the next compressed byte to read
  uint64_t unread_;        // compressed bytes not read yet
  uint64_t produced_ = 0;  // uncompressed bytes given so far
  uint32_t crc_ = 0;
  bool open_ = true;
  bool ended_ = false;
  std::unique_ptr<ZipInflater> inflater_;  // for a deflated member
};

// The identity of the file at `path`, links followed.
base::Result<FileIdentity> IdentityOf(const std::string& path);

}  // namespace brendolax::platform
