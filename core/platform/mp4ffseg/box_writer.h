// Big-endian building of boxes in memory: a box is begun with a placeholder size and
// ended once its contents are in, which writes the real size.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/platform/mp4ffseg/box_header.h"

namespace brendolax::mp4ffseg {

class BoxWriter {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) { Put(v, 2); }
  void U32(uint32_t v) { Put(v, 4); }
  void U64(uint64_t v) { Put(v, 8); }
  void Type(FourCC t) { U32(t.value); }
  void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  void Bytes(std::span<const uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  // The text and its terminating zero byte.
  void CString(std::string_view s);

  // Starts a box (a full box also writes its version and flags); returns what End takes.
  size_t Begin(FourCC type);
  size_t BeginFull(FourCC type, uint8_t version, uint32_t flags);
  // Writes the size of the box begun at `start`. Boxes built in memory stay far below
  // 4 GiB, so the 32-bit size field serves.
  void End(size_t start);

  // Overwrites four bytes written earlier.
  void PatchU32(size_t at, uint32_t v);

  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  void Put(uint64_t v, int n);
  std::vector<uint8_t> bytes_;
};

}  // namespace brendolax::mp4ffseg
