/*
 * Converts bytes to hexadecimal text and back; malformed text ends the program, so callers get
 * plain values with no error to check.
 */
#include "core/crypto/testing/hex.h"

#include <fmt/format.h>

#include "core/base/stop.h"

namespace brendolax::crypto::testing {

namespace {

uint8_t Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  base::StopProgram(fmt::format("not a hexadecimal digit: {}", c));
}

}  // namespace

std::string ToHex(ByteView bytes) { return fmt::format("{:02x}", fmt::join(bytes, "")); }

Bytes FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) base::StopProgram("odd number of hexadecimal digits");
  Bytes out(hex.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    // The first digit is the high half: "3f" gives 3 << 4 | 15 = 63.
    out[i] = static_cast<uint8_t>(Digit(hex[2 * i]) << 4 | Digit(hex[2 * i + 1]));
  }
  return out;
}

}  // namespace brendolax::crypto::testing
