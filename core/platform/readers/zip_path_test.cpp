/*
 * Checks how paths are split into archive and member, using real files and folders in a temporary
 * folder because SplitZipPath asks the disk. The member name conversion works on text alone and
 * needs no fixture.
 */
#include "core/platform/readers/zip_path.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/platform/testing/temp_folder.h"
#include "core/platform/testing/zip_fixture.h"

namespace brendolax::platform {
namespace {

class ZipPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteZip(folder_.Join("takeout-1.zip"), {{"Takeout/a.jpg", "a"}});
    folder_.Write("photos.zip.d/a.jpg", "plain");
    folder_.Write("album.zip/a.jpg", "plain");  // a folder named like an archive
    folder_.Write("old.zip.d/empty", "");
    // The parent folder's name contains ".zip" as well, so the split has to pass over that one and
    // go on to the real archive.
    testing::WriteZip(folder_.Join("old.zip.d/inner.zip"), {{"b.jpg", "b"}});
  }
  testing::TempFolder folder_;
};

TEST_F(ZipPathTest, AMemberNeedsAnArchiveFileBeforeItsSeparator) {
  const std::string root = folder_.path();
  struct Case {
    std::string path;
    bool member;
    std::string archive;
    std::string rest;
  };
  // The first five cases are references, with doubled slashes, backslashes and a bare archive path
  // among them. The rest stay plain paths: a ".zip" inside a longer name, a folder, a file that
  // does not exist, and no ".zip" at all.
  for (const Case& c : {
           Case{root + "/takeout-1.zip/Takeout/a.jpg", true, root + "/takeout-1.zip",
                "/Takeout/a.jpg"},
           Case{root + "//takeout-1.zip/./Takeout//a.jpg", true, root + "/takeout-1.zip",
                "/Takeout/a.jpg"},
           Case{root + "/takeout-1.zip\\Takeout\\a.jpg", true, root + "/takeout-1.zip",
                "\\Takeout\\a.jpg"},
           Case{root + "/takeout-1.zip", true, root + "/takeout-1.zip", ""},
           Case{root + "/old.zip.d/inner.zip/b.jpg", true, root + "/old.zip.d/inner.zip",
                "/b.jpg"},
           Case{root + "/photos.zip.d/a.jpg", false, "", ""},
           Case{root + "/album.zip/a.jpg", false, "", ""},
           Case{root + "/gone.zip/a.jpg", false, "", ""},
           Case{root + "/a.jpg", false, "", ""},
       }) {
    SCOPED_TRACE(c.path);
    const std::optional<ZipMemberPath> split = SplitZipPath(c.path);
    ASSERT_EQ(split.has_value(), c.member);
    EXPECT_EQ(IsZipMemberPath(c.path), c.member);
    // A plain path has no parts left to compare.
    if (!split) continue;
    EXPECT_EQ(split->archive, c.archive);
    EXPECT_EQ(split->member, c.rest);
  }
}

TEST(ZipMemberName, DropsTheLeadingSeparatorAndTurnsBackslashes) {
  EXPECT_EQ(ZipMemberName("/b/c.jpg"), "b/c.jpg");
  EXPECT_EQ(ZipMemberName("\\Takeout\\a.jpg"), "Takeout/a.jpg");
  EXPECT_EQ(ZipMemberName(""), "");
}

}  // namespace
}  // namespace brendolax::platform
