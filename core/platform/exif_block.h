// The EXIF block of an image file (a TIFF structure), found wherever it lies in the
// file's bytes, whatever the container (JPEG, PNG, WebP, HEIF, TIFF), and read in its
// own byte order with every read checked against its end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace brendolax::platform {

// The size of one directory entry: tag, type, count, value or offset.
inline constexpr size_t kExifEntrySize = 12;

class TiffBlock {
 public:
  TiffBlock(std::span<const uint8_t> data, bool big_endian)
      : data_(data), big_endian_(big_endian) {}

  // Numbers at an offset from the block's first byte; nothing past its end.
  std::optional<uint32_t> U16(size_t at) const { return Read(at, 2); }
  std::optional<uint32_t> U32(size_t at) const { return Read(at, 4); }
  // `n` bytes at `at`; nothing when they pass the end.
  std::optional<std::span<const uint8_t>> Bytes(uint64_t at, uint64_t n) const;

 private:
  std::optional<uint32_t> Read(size_t at, size_t n) const;

  std::span<const uint8_t> data_;
  bool big_endian_;
};

// The block behind the first "Exif\0\0" marker that leads to one (JPEG, HEIF), else the
// first bare TIFF header (PNG, WebP, TIFF). The marker comes first so that a chance
// match in compressed pixels ahead of the real block is not taken for it.
std::optional<TiffBlock> FindExifBlock(std::span<const uint8_t> data);

}  // namespace brendolax::platform
