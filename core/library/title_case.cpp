#include "core/library/title_case.h"

#include <unicode/uchar.h>

#include "core/base/unicode.h"

namespace brendolax::library {

std::string TitleCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool word_start = true;
  for (size_t pos = 0; pos < text.size();) {
    size_t size = 0;
    const char32_t rune = base::DecodeRune(text, pos, size);
    if (rune == base::kInvalidRune) {
      out.push_back(text[pos]);
      pos += size;
      word_start = false;
      continue;
    }
    const auto c = static_cast<UChar32>(rune);
    if (word_start && u_isalpha(c)) {
      base::AppendRune(out, static_cast<char32_t>(u_toupper(c)));
    } else {
      out.append(text.substr(pos, size));
    }
    word_start = u_isUWhiteSpace(c) || u_ispunct(c);
    pos += size;
  }
  return out;
}

}  // namespace brendolax::library
