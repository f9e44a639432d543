/*
 * Checks FormatHint on plain names, double extensions, dots in directory names and a trailing dot,
 * where a missing extension gives an empty hint.
 */
#include "core/photo/read_metadata.h"

#include <gtest/gtest.h>

namespace brendolax::photo {
namespace {

TEST(FormatHintTest, TheLowerCasedExtensionOfTheLastPathElement) {
  const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"/p/IMG_1.JPG", "jpg"}, {"a.tar.HEIC", "heic"},        {"/p/holiday.2021/IMG_1", ""},
      {"IMG_1", ""},           {"/archive.zip/a.png", "png"}, {"trailing.", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatHint(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace brendolax::photo
