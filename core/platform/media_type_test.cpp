/*
 * Runs a table of names through MediaType and compares the types, among them names without a dot,
 * with several dots and with a dot in a directory.
 */
#include "core/platform/media_type.h"

#include <gtest/gtest.h>

namespace brendolax::platform {
namespace {

TEST(MediaType, OnlyTheLastExtensionCountsWhateverItsCase) {
  struct Case {
    const char* name;
    int type;
  };
  for (const Case& c :
       {Case{"IMG_0001.JPG", 0}, Case{"a.heic", 0}, Case{".jpg", 0}, Case{"/photos.mov.d/x.TIF", 0},
        Case{"clip.MOV", 1}, Case{"b.3gp", 1}, Case{"photo.jpeg.mov", 1}, Case{"notes.txt", -1},
        Case{"c.m4v", -1}, Case{"jpg", -1}, Case{"a.jpg.txt", -1}, Case{"", -1}}) {
    EXPECT_EQ(MediaType(c.name), c.type) << c.name;
  }
}

}  // namespace
}  // namespace brendolax::platform
