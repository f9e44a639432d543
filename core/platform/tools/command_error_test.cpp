/*
 * Compares the full report text for several mixes of exit code and output, and checks that the
 * cause stays recognisable and that success gives no error.
 */
#include "core/platform/tools/command_error.h"

#include <gtest/gtest.h>

#include "core/platform/testing/fake_tools.h"

namespace brendolax::platform {
namespace {

TEST(WrapCommandOutputError, SectionsAppearOnlyWhereTheyApply) {
  const testing::FakeTools tools;
  const std::string path = tools.PathOf("ffmpeg");
  const base::Error cause("exit status 1");
  struct Case {
    int exit_code;
    std::string out, err;
    std::string text;
  };
  for (const Case& c : {
           // Exit code 0 is reported while -1 is not, and an output of blanks alone counts as
           // empty. The tab and line break around "boom" are trimmed.
           Case{1, "", "", "exit status 1\nexit_code:\n1\n\ncommand:\n" + path + " -y"},
           Case{0, " \n", "\tboom\n",
                "exit status 1\nexit_code:\n0\n\ncommand:\n" + path + " -y\n\nstderr:\nboom"},
           Case{-1, "frames", "", "exit status 1\ncommand:\n" + path + " -y\n\nstdout:\nframes"},
       }) {
    const base::Result<> r =
        WrapCommandOutputError(cause, c.exit_code, "ffmpeg", {"-y"}, c.out, c.err);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), c.text);
    EXPECT_TRUE(r.error().Is(cause));
  }
  EXPECT_TRUE(WrapCommandOutputError(base::Ok(), 1, "ffmpeg", {"-y"}, "out", "err"));
}

}  // namespace
}  // namespace brendolax::platform
