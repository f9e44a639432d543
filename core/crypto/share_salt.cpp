/*
 * Parses the hexadecimal salt set by the build while compiling, so a malformed text stops the
 * build and the running program only hands out a constant.
 */
#include "core/crypto/share_salt.h"

#include <array>
#include <string_view>

#ifndef BX_SHARE_KEY_SALT
#error "BX_SHARE_KEY_SALT (64 hexadecimal digits) is set by the build"
#endif

namespace brendolax::crypto {

namespace {

consteval uint8_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Reaching a throw during constant evaluation is a compile error; nothing is thrown at run time.
  throw "BX_SHARE_KEY_SALT holds a character that is not a hexadecimal digit";
}

consteval std::array<uint8_t, kShareKeySaltSize> ParseSalt(std::string_view hex) {
  if (hex.size() != 2 * kShareKeySaltSize) throw "BX_SHARE_KEY_SALT must be 64 digits";
  std::array<uint8_t, kShareKeySaltSize> salt{};
  for (size_t i = 0; i < salt.size(); ++i) {
    salt[i] = static_cast<uint8_t>(HexDigit(hex[2 * i]) << 4 | HexDigit(hex[2 * i + 1]));
  }
  return salt;
}

constexpr std::array<uint8_t, kShareKeySaltSize> kSalt = ParseSalt(BX_SHARE_KEY_SALT);

}  // namespace

// The view points at static storage and stays valid for the whole run.
ByteView ShareKeySalt() { return kSalt; }

}  // namespace brendolax::crypto
