#include "core/base/unicode_text.h"

#include <unicode/uchar.h>

#include "core/base/system_library.h"
#include "core/base/unicode.h"

namespace brendolax::base {

namespace {

// ICU is loaded on the first character outside ASCII: a command that meets none never has the
// dynamic loader map its common library and its data. Its functions carry the version in their
// names ("u_tolower_72"), which its headers spell for us.
#define BX_ICU_TEXT(x) BX_ICU_TEXT_OF(x)
#define BX_ICU_TEXT_OF(x) #x
constexpr const char* kIcuLibrary = "libicuuc.so." BX_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM);

struct Icu {
  decltype(&u_tolower) to_lower;
  decltype(&u_toupper) to_upper;
  decltype(&u_isalpha) is_letter;
  decltype(&u_ispunct) is_punctuation;
  decltype(&u_isUWhiteSpace) is_white_space;
};

const Icu& IcuFunctions() {
  static const Icu icu = [] {
    const SystemLibrary library(kIcuLibrary);
    Icu functions{};
    library.Bind(BX_ICU_TEXT(u_tolower), functions.to_lower);
    library.Bind(BX_ICU_TEXT(u_toupper), functions.to_upper);
    library.Bind(BX_ICU_TEXT(u_isalpha), functions.is_letter);
    library.Bind(BX_ICU_TEXT(u_ispunct), functions.is_punctuation);
    library.Bind(BX_ICU_TEXT(u_isUWhiteSpace), functions.is_white_space);
    return functions;
  }();
  return icu;
}

#undef BX_ICU_TEXT_OF
#undef BX_ICU_TEXT

bool IsAsciiLetter(char32_t rune) { return (rune | 0x20) >= 'a' && (rune | 0x20) <= 'z'; }

}  // namespace

char32_t LowerRune(char32_t rune) {
  if (rune < 0x80) return rune >= 'A' && rune <= 'Z' ? rune + ('a' - 'A') : rune;
  return static_cast<char32_t>(IcuFunctions().to_lower(static_cast<UChar32>(rune)));
}

char32_t UpperRune(char32_t rune) {
  if (rune < 0x80) return rune >= 'a' && rune <= 'z' ? rune - ('a' - 'A') : rune;
  return static_cast<char32_t>(IcuFunctions().to_upper(static_cast<UChar32>(rune)));
}

bool IsLetterRune(char32_t rune) {
  if (rune < 0x80) return IsAsciiLetter(rune);
  return IcuFunctions().is_letter(static_cast<UChar32>(rune));
}

bool IsPunctuationRune(char32_t rune) {
  // ASCII's signs other than $ + < = > ^ ` | ~, which are symbols.
  if (rune < 0x80) {
    return rune > ' ' && rune < 0x7f && !IsAsciiLetter(rune) && (rune < '0' || rune > '9') &&
           std::string_view("$+<=>^`|~").find(static_cast<char>(rune)) == std::string_view::npos;
  }
  return IcuFunctions().is_punctuation(static_cast<UChar32>(rune));
}

bool IsWhiteSpaceRune(char32_t rune) {
  if (rune < 0x80) return rune == ' ' || (rune >= '\t' && rune <= '\r');
  return IcuFunctions().is_white_space(static_cast<UChar32>(rune));
}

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
      AppendRune(out, LowerRune(rune));
    }
    pos += size;
  }
  return out;
}

namespace {

bool IsWhiteSpaceAt(std::string_view text, size_t pos, size_t& size) {
  const char32_t rune = DecodeRune(text, pos, size);
  return rune != kInvalidRune && IsWhiteSpaceRune(rune);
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
