/*
 * Checks the fallback that reads stray bytes as Latin-1 while leaving valid UTF-8 alone, also when
 * both occur in one text.
 */
#include "core/base/unicode.h"

#include <gtest/gtest.h>

namespace brendolax::base {
namespace {

TEST(Utf8OrLatin1Test, ValidTextStaysAndOtherBytesAreReadAsLatin1) {
  // The literal with the C1 bytes is split because a hex escape would otherwise take the following
  // "b" as another digit.
  const struct {
    const char* name;
    std::string_view in;
    std::string_view want;
  } cases[] = {
      {"ascii", "Wien", "Wien"},
      {"utf-8", "M\xc3\xbcnchen \xe2\x82\xac", "M\xc3\xbcnchen \xe2\x82\xac"},
      {"latin-1", "K\xf6ln", "K\xc3\xb6ln"},
      {"both in one text", "\xc3\xa9t\xe9", "\xc3\xa9t\xc3\xa9"},
      {"a sequence cut short", "caf\xc3", "caf\xc3\x83"},
      {"C1 controls dropped",
       "a\x85\x9f"
       "b",
       "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8OrLatin1(c.in), c.want) << c.name;
}

}  // namespace
}  // namespace brendolax::base
