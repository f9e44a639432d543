/*
 * Decodes and encodes UTF-8 and builds text cleaning and quoting on top of it. ValidUtf8,
 * Utf8OrLatin1 and Quote share one loop: DecodeRune reports a character and its length, and the
 * loop advances by that length. A bad byte counts as one, so decoding resumes at the very next
 * byte and nothing after it is lost.
 */
#include "core/base/unicode.h"

#include <fmt/format.h>

namespace brendolax::base {

// `pos` must lie inside `s`. `size` stays 1 until the whole sequence has passed the checks, so
// callers move forward on every result.
char32_t DecodeRune(std::string_view s, size_t pos, size_t& size) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  size = 1;
  if (b0 < 0x80) return b0;
  size_t n;
  char32_t r;
  char32_t min;
  // The lead byte gives the length and the top bits; `min` is the smallest value that needs that
  // length.
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, r = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, r = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, r = b0 & 0x07, min = 0x10000;
  } else {
    return kInvalidRune;
  }
  if (pos + n > s.size()) return kInvalidRune;
  for (size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return kInvalidRune;
    r = (r << 6) | (b & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past the end of Unicode: C0 80 decodes to 0,
  // below the minimum of 0x80 for two bytes.
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return kInvalidRune;
  size = n;
  return r;
}

// Splits `r` into groups of six bits behind a lead byte that tells the length: U+00F6 becomes C3
// B6. The value itself is not checked.
void AppendRune(std::string& out, char32_t r) {
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

namespace {

// Both ends are included. The table below must stay sorted by `lo` without overlaps, because
// IsPrintRune stops at the first range that starts beyond its character.
struct Range {
  char32_t lo, hi;
};

// Characters outside the letter, mark, number, punctuation and symbol classes that
// occur in practice: spaces other than U+0020, format characters and separators.
constexpr Range kNotPrintable[] = {
    {0x00A0, 0x00A0}, {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C},
    {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x1680, 0x1680}, {0x180E, 0x180E},
    {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x2064}, {0x2066, 0x206F},
    {0x3000, 0x3000}, {0xD800, 0xF8FF}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
    {0xFFFE, 0xFFFF}, {0xE0001, 0xE007F}, {0xF0000, 0x10FFFF},
};

}  // namespace

bool IsPrintRune(char32_t r) {
  if (r < 0x20 || r == 0x7F || (r >= 0x80 && r < 0xA0)) return false;
  // The controls are gone by now, so this is printable ASCII.
  if (r < 0xA0) return true;
  if (r > 0x10FFFF) return false;
  for (const Range& range : kNotPrintable) {
    if (r < range.lo) return true;
    if (r <= range.hi) return false;
  }
  return true;
}

std::string ValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0, n; i < s.size(); i += n) {
    // For E2 82 41 the cut-off sequence loses E2 and then 82 as separate bad bytes, and the "A"
    // stays.
    if (DecodeRune(s, i, n) != kInvalidRune) out.append(s.substr(i, n));
  }
  return out;
}

std::string Utf8OrLatin1(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0, n; i < s.size(); i += n) {
    if (DecodeRune(s, i, n) != kInvalidRune) {
      out.append(s.substr(i, n));
      continue;
    }
    const auto byte = static_cast<unsigned char>(s[i]);
    // Latin-1 bytes equal their code points, so the byte can be encoded directly. ASCII always
    // decodes, which leaves only 0x80 to 0x9F to be dropped here.
    if (byte >= 0xA0) AppendRune(out, byte);
  }
  return out;
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (size_t i = 0, n; i < s.size(); i += n) {
    const char32_t r = DecodeRune(s, i, n);
    // Must come before the printable test: a bad byte FF is written \xff, while the character
    // U+00FF is valid and stays as it is.
    if (r == kInvalidRune) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[i]));
      continue;
    }
    // `continue` goes on with the next character of the text; only the default case reaches the
    // code below.
    switch (r) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    if (IsPrintRune(r)) {
      out.append(s.substr(i, n));
    } else if (r < 0x80) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned>(r));
    } else if (r < 0x10000) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(r));
    } else {
      out += fmt::format("\\U{:08x}", static_cast<unsigned>(r));
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace brendolax::base
