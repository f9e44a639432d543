/*
 * Locates a TIFF structure in a file's bytes and reads numbers from it in its own byte order.
 * FindExifBlock proposes positions, BlockAt accepts or refuses each, and the resulting TiffBlock
 * checks every read. The block is a view, so the file's bytes must outlive it.
 */
#include "core/platform/exif_block.h"

#include <algorithm>
#include <string_view>

namespace brendolax::platform {

namespace {

// `at` may equal the data's size, which leaves an empty rest, but must not exceed it. The block
// runs to the end of the data.
std::optional<TiffBlock> BlockAt(std::span<const uint8_t> data, size_t at) {
  const std::span<const uint8_t> rest = data.subspan(at);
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
  // The header fills bytes 0 to 7, so no directory can start before 8.
  if (first < 8 || !block.U16(first)) return std::nullopt;
  return block;
}

}  // namespace

std::optional<uint32_t> TiffBlock::Read(size_t at, size_t n) const {
  // Subtracting after the first test avoids the wrap-around that `at + n` could suffer.
  if (at > data_.size() || data_.size() - at < n) return std::nullopt;
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t b = data_[at + i];
    // Bytes 12 34 (hex) give 0x1234 in big-endian order and 0x3412 otherwise.
    v |= big_endian_ ? b << (8 * (n - 1 - i)) : b << (8 * i);
  }
  return v;
}

std::optional<std::span<const uint8_t>> TiffBlock::Bytes(uint64_t at, uint64_t n) const {
  if (at > data_.size() || data_.size() - at < n) return std::nullopt;
  return data_.subspan(static_cast<size_t>(at), static_cast<size_t>(n));
}

std::optional<TiffBlock> FindExifBlock(std::span<const uint8_t> data) {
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

}  // namespace brendolax::platform
