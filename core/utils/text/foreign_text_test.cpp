/*
 * Checks that each control byte gets its own replacement and that a non-ASCII letter passes
 * unchanged.
 */
#include "core/utils/text/foreign_text.h"

#include <gtest/gtest.h>

namespace brendolax::utils {
namespace {

TEST(ForeignTextTest, ReplacesControlCharacters) {
  // The explicit length of 10 keeps what follows the NUL, where a plain C string would end.
  EXPECT_EQ(CleanForeignText(std::string("a\0b\n\x1b[31m\x7f", 10)),
            "a\uFFFDb\uFFFD\uFFFD[31m\uFFFD");
  EXPECT_EQ(CleanForeignText("Römer 2024"), "Römer 2024");
}

}  // namespace
}  // namespace brendolax::utils
