/*
 * Walks the text rune by rune, carrying one flag that tells whether the next letter begins a word.
 */
#include "core/library/title_case.h"

#include "core/base/unicode.h"
#include "core/base/unicode_text.h"

namespace brendolax::library {

std::string TitleCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool word_start = true;
  for (size_t pos = 0; pos < text.size();) {
    size_t size = 0;
    const char32_t rune = base::DecodeRune(text, pos, size);
    if (rune == base::kInvalidRune) {
      // One byte is copied but size bytes are skipped, so this counts on a size of 1 for an
      // invalid rune.
      out.push_back(text[pos]);
      pos += size;
      word_start = false;
      continue;
    }
    if (word_start && base::IsLetterRune(rune)) {
      base::AppendRune(out, base::UpperRune(rune));
    } else {
      out.append(text.substr(pos, size));
    }
    // A digit clears the flag too: "o'neil" becomes "O'Neil", but "3d" stays "3d".
    word_start = base::IsWhiteSpaceRune(rune) || base::IsPunctuationRune(rune);
    pos += size;
  }
  return out;
}

}  // namespace brendolax::library
