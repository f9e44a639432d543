/*
 * Checks the two text-only helpers, which need neither an environment nor a file: the choice of
 * log level and the joining of the data path.
 */
#include "cli/invocation.h"

#include <gtest/gtest.h>

namespace brendolax::cli {
namespace {

TEST(LogLevelFromFlag, NamesAreReadInAnyCaseAndEverythingElseIsError) {
  // "warning" falls to ERROR because whole words are compared, not prefixes.
  const struct {
    const char* flag;
    base::Level level;
  } cases[] = {
      {"debug", base::kLevelDebug}, {"DEBUG", base::kLevelDebug},   {"Info", base::kLevelInfo},
      {"warn", base::kLevelWarn},   {"warning", base::kLevelError}, {"trace", base::kLevelError},
      {"", base::kLevelError},      {"ERROR", base::kLevelError},
  };
  for (const auto& c : cases) EXPECT_EQ(LogLevelFromFlag(c.flag), c.level) << c.flag;
}

TEST(DefaultDataDirectory, IsBelowTheHomeFolderOrRelativeWithoutOne) {
  EXPECT_EQ(DefaultDataDirectory("/home/ada"), "/home/ada/brendolax");
  // The root already ends in a slash, so no second one is added.
  EXPECT_EQ(DefaultDataDirectory("/"), "/brendolax");
  EXPECT_EQ(DefaultDataDirectory(""), "brendolax");
}

}  // namespace
}  // namespace brendolax::cli
