#include "core/base/unicode_text.h"

#include <unicode/uchar.h>

#include "core/base/unicode.h"

namespace brendolax::base {

std::string ToLowerUnicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a')
                                               : static_cast<char>(byte));
      ++pos;
      continue;
    }
    size_t size = 0;
    const char32_t rune = DecodeRune(text, pos, size);
    if (rune == kInvalidRune) {
      out.push_back(text[pos]);
    } else {
      AppendRune(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(rune))));
    }
    pos += size;
  }
  return out;
}

namespace {

bool IsWhiteSpaceAt(std::string_view text, size_t pos, size_t& size) {
  const char32_t rune = DecodeRune(text, pos, size);
  return rune != kInvalidRune && u_isUWhiteSpace(static_cast<UChar32>(rune));
}

// The start of the last character before `end`: the byte after which no continuation
// bytes follow, at most three back.
size_t LastRuneStart(std::string_view text, size_t end) {
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  return start;
}

}  // namespace

std::string_view TrimUnicodeSpace(std::string_view text) {
  size_t begin = 0;
  size_t size = 0;
  while (begin < text.size() && IsWhiteSpaceAt(text, begin, size)) begin += size;
  size_t end = text.size();
  while (end > begin) {
    const size_t start = LastRuneStart(text, end);
    // A continuation byte that does not end the character found is no white space.
    if (!IsWhiteSpaceAt(text, start, size) || start + size != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace brendolax::base
