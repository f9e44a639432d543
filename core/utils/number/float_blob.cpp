/*
 * Assembles each float from four bytes by shifts, so that the result does not depend on the host's
 * byte order.
 */
#include "core/utils/number/float_blob.h"

#include <bit>
#include <cstring>

namespace brendolax::utils {

std::vector<float> DeserializeFloat32(std::span<const uint8_t> bytes) {
  // The division drops a remainder: 6 bytes give one float.
  std::vector<float> out(bytes.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* b = bytes.data() + i * 4;
    const uint32_t bits =
        uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    out[i] = std::bit_cast<float>(bits);
  }
  return out;
}

}  // namespace brendolax::utils
