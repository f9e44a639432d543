/*
 * Compares cleaned paths with a table of expected ones, from the root and empty path to relative
 * climbs.
 */
#include "core/utils/text/clean_path.h"

#include <gtest/gtest.h>

namespace brendolax::utils {
namespace {

TEST(CleanPath, IsLexical) {
  struct Case {
    const char* in;
    const char* out;
  };
  // In the last row "t.zip" is removed like a directory, since only the text of the path counts.
  for (const Case& c :
       {Case{"", "."}, Case{"/", "/"}, Case{"a//b/./c/", "a/b/c"}, Case{"/a/b/../c", "/a/c"},
        Case{"/../x", "/x"}, Case{"../a/..", ".."}, Case{"a/../..", ".."}, Case{"./", "."},
        Case{"/in/t.zip/../../etc/x", "/etc/x"}}) {
    EXPECT_EQ(CleanPath(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace brendolax::utils
