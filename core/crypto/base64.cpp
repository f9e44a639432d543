/*
 * Converts bytes to padded Base64 text with the "+" and "/" alphabet and back. Encoding packs
 * three bytes into a 24-bit group and cuts it into four 6-bit digits; decoding reverses this with
 * a table built at compile time. Decoding is strict: line breaks, missing padding and nonzero
 * spare bits are errors, so a byte string has exactly one accepted text.
 */
#include "core/crypto/base64.h"

#include <array>
#include <cstdint>

#include "core/base/format.h"

namespace brendolax::crypto {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Digit values end at 63, so this marker cannot be taken for one.
constexpr uint8_t kNotBase64 = 0xFF;

constexpr std::array<uint8_t, 256> kValues = [] {
  std::array<uint8_t, 256> values{};
  values.fill(kNotBase64);
  for (size_t i = 0; i < kAlphabet.size(); ++i) {
    // The cast matters where char is signed: a negative value must not become an index.
    values[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  }
  return values;
}();

base::Error InvalidAt(size_t pos) {
  return base::Errorf("illegal base64 data at input byte %d", pos);
}

}  // namespace

std::string Base64Encode(ByteView data) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    // The bytes 4D 61 6E give the digits 19, 22, 5 and 46, which is "TWFu".
    const uint32_t group = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
    out += kAlphabet[group >> 18];
    out += kAlphabet[group >> 12 & 0x3F];
    out += kAlphabet[group >> 6 & 0x3F];
    out += kAlphabet[group & 0x3F];
  }
  if (const size_t rest = data.size() - i; rest > 0) {
    // Missing bytes count as zero bits: 4D alone gives "TQ==", and 4D 61 gives "TWE=".
    const uint32_t group = data[i] << 16 | (rest == 2 ? data[i + 1] << 8 : 0);
    out += kAlphabet[group >> 18];
    out += kAlphabet[group >> 12 & 0x3F];
    out += rest == 2 ? kAlphabet[group >> 6 & 0x3F] : '=';
    out += '=';
  }
  return out;
}

base::Result<Bytes> Base64Decode(std::string_view text) {
  // Reports where the incomplete group starts: position 4 for a text of 6 characters.
  if (text.size() % 4 != 0) return InvalidAt(text.size() / 4 * 4);
  // The padding, if any, is the last one or two characters.
  size_t padding = 0;
  // A text that is not empty has at least four characters here, so looking at the last but one is
  // in range.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const size_t digits = text.size() - padding;
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  uint32_t group = 0;
  for (size_t i = 0; i < digits; ++i) {
    const uint8_t value = kValues[static_cast<uint8_t>(text[i])];
    // An "=" before the final padding is not in the table either, so "TQ==TQ==" fails at position
    // 2.
    if (value == kNotBase64) return InvalidAt(i);
    group = group << 6 | value;
    if (i % 4 == 3) {
      out.push_back(static_cast<uint8_t>(group >> 16));
      out.push_back(static_cast<uint8_t>(group >> 8));
      out.push_back(static_cast<uint8_t>(group));
      group = 0;
    }
  }
  if (padding == 2) {
    // Two digits carry one byte; their last four bits must be zero.
    if (group & 0x0F) return InvalidAt(digits - 1);
    // "TQ" is 19 << 6 | 16 = 1232, and 1232 >> 4 is 77, the byte 4D.
    out.push_back(static_cast<uint8_t>(group >> 4));
  } else if (padding == 1) {
    // Three digits carry two bytes; their last two bits must be zero.
    if (group & 0x03) return InvalidAt(digits - 1);
    // The 18 bits hold the first byte in the top eight and the second in the next eight; the cast
    // drops the higher bits.
    out.push_back(static_cast<uint8_t>(group >> 10));
    out.push_back(static_cast<uint8_t>(group >> 2));
  }
  return out;
}

}  // namespace brendolax::crypto
