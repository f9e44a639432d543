/*
 * Pins down the path helpers with tables of inputs and expected results, and with real folders
 * where the system is involved. The text-only cases need no files. The MakeDirectories test works
 * inside a TempFolder and checks the mode and the error text as well as success.
 */
#include "core/platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/testing/temp_folder.h"

namespace brendolax::platform {
namespace {

// "/photos" against "/photos2" shows that whole elements are compared, not leading characters.
// From ".." to "../x" works because the unknown part is shared, while "../a" to "b" would need the
// name of the folder that was climbed out of.
TEST(RelativePath, IsLexicalAndRefusesWhatItCannotKnow) {
  struct Case {
    const char* base;
    const char* target;
    std::optional<std::string> want;
  };
  for (const Case& c :
       {Case{"/p", "/p/2019/a.jpg", "2019/a.jpg"}, Case{"/p/", "/p", "."},
        Case{"/photos", "/photos2/a.jpg", "../photos2/a.jpg"}, Case{"/a/b", "/c", "../../c"},
        Case{"/", "/x", "x"}, Case{".", "a/b", "a/b"}, Case{"a", ".", ".."},
        Case{"/p", "p/a.jpg", std::nullopt}, Case{"p", "/p/a.jpg", std::nullopt},
        Case{"../a", "b", std::nullopt}, Case{"..", "../x", "x"}}) {
    EXPECT_EQ(RelativePath(c.base, c.target), c.want) << c.base << " -> " << c.target;
  }
}

// A dot in a folder name is no file type, and a leading dot counts like any other, so ".hidden"
// has the type "hidden".
TEST(BaseNameAndFileType, TakeTheLastElement) {
  EXPECT_EQ(BaseName("/a/b/IMG.HEIC"), "IMG.HEIC");
  EXPECT_EQ(BaseName("/a/b/"), "b");
  EXPECT_EQ(BaseName("/"), "/");
  EXPECT_EQ(BaseName(""), ".");
  EXPECT_EQ(BaseName("name"), "name");

  struct Case {
    const char* path;
    const char* type;
  };
  for (const Case& c :
       {Case{"/d/IMG_0001.JPG", "jpg"}, Case{"a.tar.gz", "gz"}, Case{"/a/b.c/photo", ""},
        Case{"IMG.HEIC", "heic"}, Case{"/x/.hidden", "hidden"}, Case{"/x/trailing.", ""},
        Case{"/a/t.zip/in/b.Png", "png"}}) {
    EXPECT_EQ(FileType(c.path), c.type) << c.path;
  }
}

TEST(AbsolutePath, RelativePathsStartAtTheWorkingFolder) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The expected value is built from the real working folder, so the test passes wherever it is
  // started.
  EXPECT_EQ(AbsolutePath("-i.mp4").value(), utils::CleanPath(std::string(cwd) + "/-i.mp4"));
  EXPECT_EQ(AbsolutePath("http:/x.mp4").value(),
            utils::CleanPath(std::string(cwd) + "/http:/x.mp4"));
  EXPECT_EQ(AbsolutePath("/a//b/").value(), "/a/b");
}

TEST(MakeDirectories, MakesMissingParentsWithTheMode) {
  const base::testing::TempFolder folder;
  const std::string deep = folder.Join("a/b/c");
  // 0700 has no group or other bits, so the usual creation masks leave it unchanged and the exact
  // comparison below holds.
  ASSERT_TRUE(MakeDirectories(deep, 0700));
  ASSERT_TRUE(MakeDirectories(deep, 0700));  // existing: no failure
  struct stat st {};
  // Looks at a parent in the middle, to show that the mode applies to more than the last folder.
  ASSERT_EQ(stat(folder.Join("a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const std::string file = folder.Write("f", "x");
  // The recursion reaches the file "f", which exists but is no folder, so the message names it
  // without "/sub".
  const base::Result<> under_file = MakeDirectories(file + "/sub", 0755);
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error().Message(), "mkdir " + file + ": not a directory");
}

}  // namespace
}  // namespace brendolax::platform
