/*
 * Moves through a byte span, and a read that does not fit uses up the rest, so later non-empty
 * reads fail too.
 */
#include "core/platform/mp4ffseg/byte_cursor.h"

namespace brendolax::mp4ffseg {

uint64_t ByteCursor::Take(size_t n) {
  if (Remaining() < n) {
    failed_ = true;
    pos_ = data_.size();
    return 0;
  }
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | data_[pos_ + i];
  pos_ += n;
  return v;
}

std::span<const uint8_t> ByteCursor::Bytes(size_t n) {
  if (Remaining() < n) {
    failed_ = true;
    pos_ = data_.size();
    return {};
  }
  const auto out = data_.subspan(pos_, n);
  pos_ += n;
  return out;
}

bool ByteCursor::Has(uint64_t count, uint64_t item_size) const {
  // Dividing avoids a product that could wrap: 20 bytes left hold two 8-byte items, not three.
  return item_size == 0 || count <= Remaining() / item_size;
}

}  // namespace brendolax::mp4ffseg
