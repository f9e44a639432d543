// The central directory of a zip archive, read straight from the file: each member's
// stored name, sizes, checksum, method and where its local header lies.
//
// The directory's bytes are kept as they were read and the names are views into them,
// so that an archive of a hundred thousand members holds each name once. Nothing is
// converted: names stay the stored bytes, and times are not read at all (turning DOS
// times into calendar times costs a look at the zone file per member in glibc).
//
// Only what one archive on one disk can hold is accepted; ZIP64 sizes and offsets are
// read from their extra fields. Every offset and size is checked against the file, so a
// crafted directory cannot point a reader outside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"

namespace brendolax::platform {

inline constexpr uint16_t kZipStored = 0;
inline constexpr uint16_t kZipDeflated = 8;
inline constexpr uint16_t kZipEncryptedFlag = 1;

struct ZipDirectoryEntry {
  uint64_t local_header = 0;  // offset of the member's local header
  uint64_t compressed_size = 0;
  uint64_t size = 0;  // uncompressed
  uint32_t crc = 0;
  uint32_t name_offset = 0;  // into the directory's bytes
  uint16_t name_size = 0;
  uint16_t method = 0;
  uint16_t flags = 0;
};

struct ZipDirectory {
  std::string bytes;  // the central directory as stored
  std::vector<ZipDirectoryEntry> entries;
  uint64_t data_end = 0;  // the members' bytes all lie before this offset

  std::string_view Name(const ZipDirectoryEntry& entry) const {
    return std::string_view(bytes).substr(entry.name_offset, entry.name_size);
  }
};

// The directory of the archive open at `fd`, `file_size` bytes long. Errors read "Not a
// zip archive", "Zip archive inconsistent", "Multi-disk zip archives not supported" or
// "Read error: %s".
base::Result<ZipDirectory> ReadZipDirectory(int fd, uint64_t file_size);

// Reads exactly `size` bytes at `offset`; a file that ends first is "Zip archive
// inconsistent".
base::Result<> ReadZipBytes(int fd, uint64_t offset, void* out, size_t size);

// The little-endian integers of zip headers.
inline uint16_t ZipU16(const char* p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8);
}
inline uint32_t ZipU32(const char* p) {
  return static_cast<uint32_t>(ZipU16(p)) | static_cast<uint32_t>(ZipU16(p + 2)) << 16;
}
inline uint64_t ZipU64(const char* p) {
  return static_cast<uint64_t>(ZipU32(p)) | static_cast<uint64_t>(ZipU32(p + 4)) << 32;
}

}  // namespace brendolax::platform
