/*
 * Checks the text functions on literal UTF-8 strings and the character functions against ICU
 * itself. The strings mix scripts with broken byte sequences, because lower-casing and trimming
 * walk bytes and must step over both. The comparison calls ICU directly, so a wrong ASCII shortcut
 * or a function bound to the wrong name shows up as a difference.
 */
#include "core/base/unicode_text.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>
#include <vector>

namespace brendolax::base {
namespace {

TEST(UnicodeTextTest, LowersEveryScriptAndKeepsInvalidBytes) {
  EXPECT_EQ(ToLowerUnicode("Ärger ÜBER Σ and ΔΈΛΤΑ"), "ärger über σ and δέλτα");
  EXPECT_EQ(ToLowerUnicode("ЖУК Ǆ Ａ"), "жук ǆ ａ");
  // The literals are split because a hex escape takes in the hex digits that follow it: "\xffB"
  // would be one escape. 0xff starts no sequence and 0xc3 lacks its second byte, so both are
  // copied while A and B are lowered.
  EXPECT_EQ(ToLowerUnicode("A\xff"
                           "B\xc3"),
            "a\xff"
            "b\xc3");
  EXPECT_EQ(ToLowerUnicode(""), "");
}

TEST(UnicodeTextTest, TrimsUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  for (const Case& c : {
           Case{" \t\n name \r\v\f", "name"},
           Case{"\u00a0\u3000two words\u2003\u202f", "two words"},
           Case{"\u0085x\u2028", "x"},
           Case{"  \u00a0 ", ""},
           Case{"", ""},
           // Neither a zero-width space nor an invalid byte is white space.
           Case{"\u200bx\u200b", "\u200bx\u200b"},
           // Nor are ASCII's separators of files, groups, records and units.
           Case{"\x1cx\x1f", "\x1cx\x1f"},
           Case{" \x80 x \xa0", "\x80 x \xa0"},
       }) {
    EXPECT_EQ(TrimUnicodeSpace(c.text), c.trimmed) << c.text;
  }
}

// The character functions answer as ICU itself does, the quick answers for ASCII included.
TEST(UnicodeTextTest, CharactersAreMappedAndClassedAsIcuDoes) {
  std::vector<char32_t> runes;
  for (char32_t c = 0; c < 0x80; ++c) runes.push_back(c);
  // U+01C5 is a title-case letter, so both of its mappings differ from it; U+00DF has no simple
  // upper-case mapping and maps to itself.
  for (const char32_t c : {U'\u0085', U'\u00a0', U'\u00ab', U'\u00bf', U'\u00c4', U'\u00df',
                           U'\u01c5', U'\u03a3', U'\u20ac', U'\u2028', U'\u3000', U'\uff11'}) {
    runes.push_back(c);
  }
  for (const char32_t c : runes) {
    const auto u = static_cast<UChar32>(c);
    EXPECT_EQ(LowerRune(c), static_cast<char32_t>(u_tolower(u))) << u;
    EXPECT_EQ(UpperRune(c), static_cast<char32_t>(u_toupper(u))) << u;
    EXPECT_EQ(IsLetterRune(c), static_cast<bool>(u_isalpha(u))) << u;
    EXPECT_EQ(IsPunctuationRune(c), static_cast<bool>(u_ispunct(u))) << u;
    EXPECT_EQ(IsWhiteSpaceRune(c), static_cast<bool>(u_isUWhiteSpace(u))) << u;
  }
}

}  // namespace
}  // namespace brendolax::base
