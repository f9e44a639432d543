// Big-endian reading of a box payload held in memory. A read past the end yields zeros
// and marks the cursor failed, so a parser reads its fixed fields and checks once;
// anything sized by a count is checked with Has() before it is read or allocated.
#pragma once

#include <cstdint>
#include <span>

#include "core/platform/mp4ffseg/box_header.h"

namespace brendolax::mp4ffseg {

class ByteCursor {
 public:
  explicit ByteCursor(std::span<const uint8_t> data) : data_(data) {}

  uint8_t U8() { return static_cast<uint8_t>(Take(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Take(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
  uint64_t U64() { return Take(8); }
  FourCC Type() { return FourCC::FromValue(U32()); }
  // The next n bytes, or an empty span (and failure) when fewer remain.
  std::span<const uint8_t> Bytes(size_t n);
  void Skip(size_t n) { (void)Bytes(n); }

  // Whether `count` items of `item_size` bytes each remain, without overflow.
  bool Has(uint64_t count, uint64_t item_size) const;
  size_t Remaining() const { return data_.size() - pos_; }
  std::span<const uint8_t> Rest() const { return data_.subspan(pos_); }
  bool failed() const { return failed_; }

 private:
  uint64_t Take(size_t n);

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace brendolax::mp4ffseg
