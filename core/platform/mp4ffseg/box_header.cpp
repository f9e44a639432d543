/*
 * Reads a box header of 8 or 16 bytes from the current stream position and works out where its box
 * ends.
 */
#include "core/platform/mp4ffseg/box_header.h"

#include <array>
#include <limits>

#include "core/platform/mp4ffseg/byte_cursor.h"

namespace brendolax::mp4ffseg {

using base::Result;

std::string FourCC::String() const {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

const base::Error& ErrEof() {
  static const base::Error e("EOF");
  return e;
}

int64_t BoxHeader::End(int64_t container_end) const {
  if (size == 0) return container_end;
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // Subtracting first keeps the sum from overflowing: with start 100, a size above INT64_MAX - 100
  // gives INT64_MAX, and a size of 50 gives 150.
  const uint64_t room = kMax - static_cast<uint64_t>(start);
  return size > room ? std::numeric_limits<int64_t>::max() : start + static_cast<int64_t>(size);
}

Result<BoxHeader> ReadBoxHeader(ReadSeeker& stream) {
  BoxHeader h;
  h.start = BX_TRY(stream.Seek(0, Whence::kCurrent));
  std::array<uint8_t, 8> head;
  const size_t first = BX_TRY(stream.Read(head));
  // Only an empty first read counts as the end; after at least one byte, ReadFull must supply the
  // rest of the eight.
  if (first == 0) return ErrEof();
  BX_TRY(base::ReadFull(stream, std::span(head).subspan(first)));
  ByteCursor c(head);
  const uint32_t size32 = c.U32();
  h.type = c.Type();
  h.size = size32;
  if (size32 == 1) {
    std::array<uint8_t, 8> large;
    BX_TRY(base::ReadFull(stream, large));
    h.size = ByteCursor(large).U64();
    h.header_len = 16;
  }
  return h;
}

}  // namespace brendolax::mp4ffseg
