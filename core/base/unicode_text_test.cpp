#include "core/base/unicode_text.h"

#include <gtest/gtest.h>

#include <string>

namespace brendolax::base {
namespace {

TEST(UnicodeTextTest, LowersEveryScriptAndKeepsInvalidBytes) {
  EXPECT_EQ(ToLowerUnicode("Ärger ÜBER Σ and ΔΈΛΤΑ"), "ärger über σ and δέλτα");
  EXPECT_EQ(ToLowerUnicode("ЖУК Ǆ Ａ"), "жук ǆ ａ");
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
           Case{" \x80 x \xa0", "\x80 x \xa0"},
       }) {
    EXPECT_EQ(TrimUnicodeSpace(c.text), c.trimmed) << c.text;
  }
}

}  // namespace
}  // namespace brendolax::base
