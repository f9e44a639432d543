#include "core/platform/resize/exif_orientation.h"

#include <optional>

#include "core/platform/exif_block.h"

namespace brendolax::platform {

namespace {

using Bytes = std::span<const uint8_t>;

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;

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
  const std::optional<TiffBlock> block = FindExifBlock(data);
  if (!block) return ErrExifNotFound();
  uint16_t orientation = 1;
  // Only the first directory describes the main image: the one chained after it is the
  // thumbnail's, whose orientation cameras write as they please. Where the data ends or
  // breaks off, the entries read so far decide.
  const std::optional<uint32_t> directory = block->U32(4);
  if (!directory) return orientation;
  const auto count = block->U16(*directory);
  if (!count) return orientation;
  for (size_t i = 0; i < *count; ++i) {
    const size_t entry = *directory + size_t{2} + i * kExifEntrySize;
    const auto tag = block->U16(entry);
    if (!tag) break;
    if (*tag != kOrientationTag) continue;
    if (const auto value = OrientationValue(*block, entry)) orientation = *value;
  }
  return orientation;
}

}  // namespace brendolax::platform
