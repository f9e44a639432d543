/*
 * Finds a zip archive's central directory from the end of the file and turns it into checked
 * entries. ReadZipDirectory has FindDirectory scan the tail backwards for the end record; where a
 * ZIP64 locator stands right before it, ReadEnd64 supplies the place instead. That place is
 * checked before a buffer of the claimed size is made, and ReadEntries then walks the buffer one
 * record after another. Its bounds rest on the buffer and on data_end, so both must be filled in
 * before it runs.
 */
#include "core/platform/readers/zip_directory.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/base/format.h"

namespace brendolax::platform {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint64_t kEndSize = 22;
constexpr uint64_t kEnd64LocatorSize = 20;
constexpr uint64_t kEnd64Size = 56;
constexpr uint64_t kCentralSize = 46;
// The comment's length is a 16-bit field, so the end record starts at most 22 + 65535 = 65557
// bytes before the end of the file.
constexpr uint64_t kMaxComment = 65535;
constexpr uint16_t kZip64ExtraId = 1;
// In a 32-bit size or offset this value means that the real one is in the ZIP64 extra field.
constexpr uint32_t kMax32 = 0xffffffff;

base::Error NotZip() { return base::Error("Not a zip archive"); }
base::Error Inconsistent() { return base::Error("Zip archive inconsistent"); }

// Where the directory lies and how many members it lists, from the end records.
struct DirectoryPlace {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t count = 0;
  uint64_t end = 0;  // where the end records start: the directory must end before
};

// The ZIP64 end record that the locator before the end record points to.
base::Result<DirectoryPlace> ReadEnd64(int fd, uint64_t locator_at, const char* locator) {
  if (ZipU32(locator + 16) > 1) return base::Error("Multi-disk zip archives not supported");
  const uint64_t record_at = ZipU64(locator + 8);
  // The first test keeps the subtraction from wrapping; the second makes the whole record fit
  // before the locator.
  if (record_at > locator_at || locator_at - record_at < kEnd64Size) return Inconsistent();
  char record[kEnd64Size];
  BX_TRY(ReadZipBytes(fd, record_at, record, sizeof record));
  if (ZipU32(record) != kEnd64Signature) return Inconsistent();
  if (ZipU32(record + 16) != 0 || ZipU32(record + 20) != 0 ||
      ZipU64(record + 24) != ZipU64(record + 32)) {
    return base::Error("Multi-disk zip archives not supported");
  }
  return DirectoryPlace{.offset = ZipU64(record + 48),
                        .size = ZipU64(record + 40),
                        .count = ZipU64(record + 32),
                        .end = record_at};
}

base::Result<DirectoryPlace> FindDirectory(int fd, uint64_t file_size) {
  if (file_size < kEndSize) return NotZip();
  const uint64_t tail_size = std::min(file_size, kEndSize + kMaxComment);
  std::string tail(tail_size, '\0');
  BX_TRY(ReadZipBytes(fd, file_size - tail_size, tail.data(), tail.size()));
  // The last end record of the file counts: a comment may hold the signature too.
  for (uint64_t at = tail_size - kEndSize + 1; at-- > 0;) {
    const char* end = tail.data() + at;
    if (ZipU32(end) != kEndSignature) continue;
    const uint64_t end_at = file_size - tail_size + at;
    if (end_at >= kEnd64LocatorSize) {
      char locator[kEnd64LocatorSize];
      // Read from the file and not from `tail`, because with a long comment the locator can lie
      // before the tail's first byte.
      BX_TRY(ReadZipBytes(fd, end_at - kEnd64LocatorSize, locator, sizeof locator));
      if (ZipU32(locator) == kEnd64LocatorSignature) {
        return ReadEnd64(fd, end_at - kEnd64LocatorSize, locator);
      }
    }
    const uint16_t disk = ZipU16(end + 4), directory_disk = ZipU16(end + 6);
    const uint16_t on_disk = ZipU16(end + 8), count = ZipU16(end + 10);
    if (disk != 0 || directory_disk != 0 || on_disk != count) {
      return base::Error("Multi-disk zip archives not supported");
    }
    return DirectoryPlace{
        .offset = ZipU32(end + 16), .size = ZipU32(end + 12), .count = count, .end = end_at};
  }
  return NotZip();
}

// Fills the sizes and offset that the fixed header marks as kept in the ZIP64 field.
bool ReadZip64Extra(std::string_view extra, ZipDirectoryEntry& entry, bool wide_size,
                    bool wide_compressed, bool wide_offset) {
  // Each extra field is a 2-byte id, a 2-byte length and that many bytes. A remainder under 4
  // bytes ends the walk without an error.
  while (extra.size() >= 4) {
    const uint16_t id = ZipU16(extra.data()), length = ZipU16(extra.data() + 2);
    if (extra.size() - 4 < length) return false;
    std::string_view field = extra.substr(4, length);
    extra.remove_prefix(4 + length);
    if (id != kZip64ExtraId) continue;
    // The ZIP64 field holds only the values marked as wide, packed in this order. With only the
    // offset marked, its 8 bytes come first in the field; reading at fixed positions would take
    // the wrong ones.
    for (auto [wide, value] :
         {std::pair{wide_size, &entry.size}, std::pair{wide_compressed, &entry.compressed_size},
          std::pair{wide_offset, &entry.local_header}}) {
      if (!wide) continue;
      if (field.size() < 8) return false;
      *value = ZipU64(field.data());
      field.remove_prefix(8);
    }
    return true;
  }
  // No ZIP64 field was found, which is fine unless the header marked a value as kept there.
  return !(wide_size || wide_compressed || wide_offset);
}

base::Result<> ReadEntries(ZipDirectory& directory, uint64_t count) {
  const std::string_view bytes = directory.bytes;
  directory.entries.reserve(count);
  uint64_t at = 0;
  for (uint64_t i = 0; i < count; ++i) {
    // `at` never passes the end of `bytes`, since each record is checked whole before it is added,
    // so the subtraction cannot wrap.
    if (bytes.size() - at < kCentralSize) return Inconsistent();
    const char* header = bytes.data() + at;
    if (ZipU32(header) != kCentralSignature) return Inconsistent();
    const uint16_t name_size = ZipU16(header + 28), extra_size = ZipU16(header + 30);
    const uint16_t comment_size = ZipU16(header + 32);
    const uint64_t record = kCentralSize + name_size + extra_size + comment_size;
    if (bytes.size() - at < record) return Inconsistent();
    ZipDirectoryEntry entry{.local_header = ZipU32(header + 42),
                            .compressed_size = ZipU32(header + 20),
                            .size = ZipU32(header + 24),
                            .crc = ZipU32(header + 16),
                            .name_offset = static_cast<uint32_t>(at + kCentralSize),
                            .name_size = name_size,
                            .method = ZipU16(header + 10),
                            .flags = ZipU16(header + 8)};
    const std::string_view extra = bytes.substr(at + kCentralSize + name_size, extra_size);
    if (!ReadZip64Extra(extra, entry, entry.size == kMax32, entry.compressed_size == kMax32,
                        entry.local_header == kMax32)) {
      return Inconsistent();
    }
    // Compared by subtraction, as the sum of two 64-bit values from the file could overflow. With
    // data_end 1000 and a local header at 900, at most 100 compressed bytes pass.
    if (entry.local_header >= directory.data_end ||
        entry.compressed_size > directory.data_end - entry.local_header) {
      return Inconsistent();
    }
    directory.entries.push_back(entry);
    at += record;
  }
  return base::Ok();
}

}  // namespace

base::Result<> ReadZipBytes(int fd, uint64_t offset, void* out, size_t size) {
  auto* to = static_cast<char*>(out);
  // pread may deliver less than asked, so the loop goes on from where it stopped. It takes its own
  // offset and leaves the descriptor's position alone.
  while (size > 0) {
    const ssize_t n = ::pread(fd, to, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Errorf("Read error: %s", std::strerror(errno));
    }
    if (n == 0) return Inconsistent();
    to += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return base::Ok();
}

base::Result<ZipDirectory> ReadZipDirectory(int fd, uint64_t file_size) {
  const DirectoryPlace place = BX_TRY(FindDirectory(fd, file_size));
  // Names are kept as 32-bit offsets into the directory; no archive of photos comes near
  // a directory of 4 GiB.
  if (place.offset > place.end || place.size > place.end - place.offset ||
      place.size > std::numeric_limits<uint32_t>::max() ||
      place.count > place.size / kCentralSize) {
    // A record takes at least 46 bytes, so a directory of 100 bytes can list 2 members at most.
    // This also bounds what ReadEntries reserves for a count taken from the file.
    return Inconsistent();
  }
  ZipDirectory directory;
  directory.data_end = place.offset;
  directory.bytes.resize(place.size);
  BX_TRY(ReadZipBytes(fd, place.offset, directory.bytes.data(), directory.bytes.size()));
  BX_TRY(ReadEntries(directory, place.count));
  return directory;
}

}  // namespace brendolax::platform
