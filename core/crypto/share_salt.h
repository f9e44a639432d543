// The fixed salt of the share-key derivation. Shares open only between builds that use
// the same salt, so it is a build setting (BX_SHARE_KEY_SALT) with its default in one
// place, core/crypto/CMakeLists.txt.
#pragma once

#include "core/crypto/bytes.h"

namespace brendolax::crypto {

inline constexpr size_t kShareKeySaltSize = 32;

// The 32 bytes of the build's share-key salt.
ByteView ShareKeySalt();

}  // namespace brendolax::crypto
