// Hexadecimal texts of byte arrays, for known-answer tests.
#pragma once

#include <string>
#include <string_view>

#include "core/crypto/bytes.h"

namespace brendolax::crypto::testing {

std::string ToHex(ByteView bytes);

// The bytes of a text of hexadecimal digit pairs; stops the test program on a bad digit.
Bytes FromHex(std::string_view hex);

}  // namespace brendolax::crypto::testing
