#include "core/sqlite_vec/serialize.h"

#include <bit>

namespace brendolax::sqlite_vec {

std::vector<uint8_t> SerializeFloat32(std::span<const float> vector) {
  std::vector<uint8_t> out;
  out.reserve(vector.size() * sizeof(float));
  for (const float f : vector) {
    const auto bits = std::bit_cast<uint32_t>(f);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(bits >> shift));
  }
  return out;
}

}  // namespace brendolax::sqlite_vec
