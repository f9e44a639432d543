/*
 * Appends big-endian numbers and text to one growing buffer and goes back to fill in box sizes, so
 * nested boxes can stay open together.
 */
#include "core/platform/mp4ffseg/box_writer.h"

namespace brendolax::mp4ffseg {

void BoxWriter::Put(uint64_t v, int n) {
  // The highest byte goes first: Put(0x0102, 2) appends 1, then 2.
  for (int i = n - 1; i >= 0; --i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void BoxWriter::CString(std::string_view s) {
  bytes_.insert(bytes_.end(), s.begin(), s.end());
  bytes_.push_back(0);
}

size_t BoxWriter::Begin(FourCC type) {
  const size_t start = bytes_.size();
  U32(0);
  Type(type);
  return start;
}

size_t BoxWriter::BeginFull(FourCC type, uint8_t version, uint32_t flags) {
  const size_t start = Begin(type);
  U32(static_cast<uint32_t>(version) << 24 | (flags & 0xFFFFFF));
  return start;
}

// The difference includes the 8 header bytes, so an empty box gets size 8.
void BoxWriter::End(size_t start) { PatchU32(start, static_cast<uint32_t>(bytes_.size() - start)); }

void BoxWriter::PatchU32(size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}

}  // namespace brendolax::mp4ffseg
