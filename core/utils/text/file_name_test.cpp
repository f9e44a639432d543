/*
 * Runs one table of paths through the sanitizer and compares the single element that comes back.
 */
#include "core/utils/text/file_name.h"

#include <gtest/gtest.h>

namespace brendolax::utils {
namespace {

TEST(SanitizeFileNameTest, KeepsOnlyASafeLastElement) {
  // A backslash is no separator here: alone it gives "unnamed", but in the last row it stays
  // inside the name.
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"photo.jpg", "photo.jpg"},
      {"/home/anna/photo.jpg", "photo.jpg"},
      {"../../etc/passwd", "passwd"},
      {"albums/summer/", "summer"},
      {"albums/summer///", "summer"},
      {"", "unnamed"},
      {".", "unnamed"},
      {"..", "unnamed"},
      {"a/..", "unnamed"},
      {"/", "unnamed"},
      {"///", "unnamed"},
      {"\\", "unnamed"},
      {"dir\\name.jpg", "dir\\name.jpg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SanitizeFileName(c.path), c.name) << c.path;
  }
}

}  // namespace
}  // namespace brendolax::utils
