#include "core/library/suggestion_text.h"

#include <algorithm>
#include <vector>

#include "core/base/unicode.h"
#include "core/base/unicode_text.h"

namespace brendolax::library {
namespace {

constexpr size_t kShortText = 20;
constexpr size_t kWindow = 16;

// One character of a text: its simple lower-case mapping and where its bytes
// lie. A byte that starts no valid sequence is a character of its own and
// matches only itself.
struct Char {
  char32_t lower;
  size_t offset;
};

std::vector<Char> LowerChars(std::string_view text) {
  std::vector<Char> chars;
  for (size_t pos = 0; pos < text.size();) {
    size_t size = 1;
    char32_t rune = base::DecodeRune(text, pos, size);
    if (rune == base::kInvalidRune) {
      // Outside the code point range, so that it never equals a real character.
      rune = 0x110000 + static_cast<unsigned char>(text[pos]);
      size = std::max<size_t>(size, 1);
    } else {
      rune = base::LowerRune(rune);
    }
    chars.push_back({rune, pos});
    pos += size;
  }
  return chars;
}

}  // namespace

std::string FormatDescription(std::string_view typed, std::string_view text) {
  if (text.find('\n') == std::string_view::npos && text.size() <= kShortText) {
    return std::string(text);
  }
  const std::vector<Char> chars = LowerChars(text);
  if (chars.size() <= kShortText) return std::string(text);

  // A blank before each text makes a match begin at a word start, the first
  // word's too.
  std::vector<char32_t> haystack{U' '}, needle{U' '};
  for (const Char &c : chars) haystack.push_back(c.lower);
  for (const Char &c : LowerChars(typed)) needle.push_back(c.lower);
  const auto found = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
  // The blank's position in the haystack is the matched word's in the text.
  const size_t start = found == haystack.end() ? 0 : found - haystack.begin();
  const size_t end = std::min(start + kWindow, chars.size());
  const size_t from = chars[start].offset;
  const size_t to = end == chars.size() ? text.size() : chars[end].offset;
  return std::string(text.substr(from, to - from));
}

}  // namespace brendolax::library
