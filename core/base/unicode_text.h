// Unicode case and white space for texts that are compared or checked: album names are
// sorted without regard to case, and names, descriptions and search texts are trimmed of
// white space in any script. Texts are UTF-8; a byte that starts no valid sequence is kept as
// it is and counts as neither a letter nor white space.
#pragma once

#include <string>
#include <string_view>

namespace brendolax::base {

// Every character replaced by its simple lower-case mapping ("Ä" → "ä", "Σ" → "σ").
std::string ToLowerUnicode(std::string_view text);

// The text without the leading and trailing characters of the Unicode White_Space
// property (ASCII blanks and line ends, no-break, ideographic and other spaces).
std::string_view TrimUnicodeSpace(std::string_view text);

// One character's simple case mappings, and whether it is a letter (general category L),
// punctuation (P) or of the White_Space property.
char32_t LowerRune(char32_t rune);
char32_t UpperRune(char32_t rune);
bool IsLetterRune(char32_t rune);
bool IsPunctuationRune(char32_t rune);
bool IsWhiteSpaceRune(char32_t rune);

}  // namespace brendolax::base
