// The byte form of a vector as the vec0 table takes and returns it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brendolax::sqlite_vec {

// Each float as its 4-byte IEEE 754 single-precision value, little-endian, back to back
// with nothing before, between or after them: 128 floats give 512 bytes.
std::vector<uint8_t> SerializeFloat32(std::span<const float> vector);

}  // namespace brendolax::sqlite_vec
