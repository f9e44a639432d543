#include "core/platform/resize/exif_orientation.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace brendolax::platform {

namespace {

using Bytes = std::span<const uint8_t>;

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr size_t kEntrySize = 12;
// A block holds the image's directory and the thumbnail's; the cap ends a chain whose
// next-directory offsets loop.
constexpr int kMaxDirectories = 8;

// The bytes of one EXIF block (a TIFF structure) in its byte order.
class TiffBlock {
 public:
  TiffBlock(Bytes data, bool big_endian) : data_(data), big_endian_(big_endian) {}

  std::optional<uint32_t> U16(size_t at) const { return Read(at, 2); }
  std::optional<uint32_t> U32(size_t at) const { return Read(at, 4); }

 private:
  std::optional<uint32_t> Read(size_t at, size_t n) const {
    if (at > data_.size() || data_.size() - at < n) return std::nullopt;
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t b = data_[at + i];
      v |= big_endian_ ? b << (8 * (n - 1 - i)) : b << (8 * i);
    }
    return v;
  }

  Bytes data_;
  bool big_endian_;
};

std::optional<TiffBlock> BlockAt(Bytes data, size_t at) {
  const Bytes rest = data.subspan(at);
  if (rest.size() < 8) return std::nullopt;
  bool big_endian;
  if (rest[0] == 'I' && rest[1] == 'I' && rest[2] == 0x2A && rest[3] == 0) {
    big_endian = false;
  } else if (rest[0] == 'M' && rest[1] == 'M' && rest[2] == 0 && rest[3] == 0x2A) {
    big_endian = true;
  } else {
    return std::nullopt;
  }
  TiffBlock block(rest, big_endian);
  // A header whose first directory lies outside the data is a chance match.
  const uint32_t first = *block.U32(4);
  if (first < 8 || !block.U16(first)) return std::nullopt;
  return block;
}

// The block behind an "Exif\0\0" marker (JPEG, HEIF), else the first bare TIFF header
// (PNG, WebP, TIFF). The marker comes first so that a chance match in compressed
// pixels ahead of the real block is not taken for it.
std::optional<TiffBlock> FindBlock(Bytes data) {
  static constexpr std::string_view kMarker("Exif\0\0", 6);
  for (auto it = data.begin();; ++it) {
    it = std::search(it, data.end(), kMarker.begin(), kMarker.end(),
                     [](uint8_t b, char c) { return b == static_cast<uint8_t>(c); });
    if (it == data.end()) break;
    if (auto block = BlockAt(data, (it - data.begin()) + kMarker.size())) return block;
  }
  for (size_t at = 0; at + 8 <= data.size(); ++at) {
    if (data[at] != 'I' && data[at] != 'M') continue;
    if (auto block = BlockAt(data, at)) return block;
  }
  return std::nullopt;
}

// The first value of an orientation entry at `entry`, when it is a list of shorts.
std::optional<uint16_t> OrientationValue(const TiffBlock& block, size_t entry) {
  const auto type = block.U16(entry + 2);
  const auto count = block.U32(entry + 4);
  if (type != kShortType || !count || *count == 0) return std::nullopt;
  // Up to two shorts sit in the entry itself, more behind an offset.
  size_t at = entry + 8;
  if (*count > 2) {
    const auto offset = block.U32(entry + 8);
    if (!offset) return std::nullopt;
    at = *offset;
  }
  const auto value = block.U16(at);
  if (!value) return std::nullopt;
  return static_cast<uint16_t>(*value);
}

}  // namespace

const base::Error& ErrExifNotFound() {
  static const base::Error kErr("no exif data");
  return kErr;
}

base::Result<uint16_t> GetExifOrientation(Bytes data) {
  const std::optional<TiffBlock> block = FindBlock(data);
  if (!block) return ErrExifNotFound();
  uint16_t orientation = 1;
  // Every directory of the chain, entry by entry; where the data ends or breaks off,
  // the entries read so far decide.
  std::optional<uint32_t> directory = block->U32(4);
  for (int n = 0; n < kMaxDirectories && directory && *directory != 0; ++n) {
    const auto count = block->U16(*directory);
    if (!count) break;
    const size_t entries = *directory + size_t{2};
    for (size_t i = 0; i < *count; ++i) {
      const size_t entry = entries + i * kEntrySize;
      const auto tag = block->U16(entry);
      if (!tag) return orientation;
      if (*tag != kOrientationTag) continue;
      if (const auto value = OrientationValue(*block, entry)) orientation = *value;
    }
    directory = block->U32(entries + *count * kEntrySize);
  }
  return orientation;
}

}  // namespace brendolax::platform
