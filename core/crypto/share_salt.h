// The salt of the share-key derivation. Every client that opens a share derives its keys
// from the share password with this same salt, 32 zero bytes, so a share made by any of
// them opens with all the others.
#pragma once

#include <array>
#include <cstdint>

namespace brendolax::crypto {

inline constexpr std::array<uint8_t, 32> kShareKeySalt{};

}  // namespace brendolax::crypto
