// Stored embedding vectors: consecutive little-endian IEEE 754 32-bit floats.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brendolax::utils {

// The floats of a blob; 1 to 3 bytes left over at the end are ignored.
std::vector<float> DeserializeFloat32(std::span<const uint8_t> bytes);

}  // namespace brendolax::utils
