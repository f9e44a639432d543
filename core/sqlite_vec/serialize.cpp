#include "core/sqlite_vec/serialize.h"

#include <bit>

namespace brendolax::sqlite_vec {

std::vector<uint8_t> SerializeFloat32(std::span<const float> vector) {
  // Written in place rather than appended byte by byte: the compiler makes each float's
  // four stores one, where push_back checked the room 512 times a face.
  std::vector<uint8_t> out(vector.size() * sizeof(float));
  uint8_t* byte = out.data();
  for (const float f : vector) {
    const auto bits = std::bit_cast<uint32_t>(f);
    for (int shift = 0; shift < 32; shift += 8) *byte++ = static_cast<uint8_t>(bits >> shift);
  }
  return out;
}

}  // namespace brendolax::sqlite_vec
