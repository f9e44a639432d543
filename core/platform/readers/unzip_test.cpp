/*
 * Runs the extraction on small archives written for each case and looks at what is left on disk as
 * well as at the result. Success is judged by the copy's contents and mode, and the failure cases
 * by the exact message and by the absence of a file or folder in the cache.
 */
#include "core/platform/readers/unzip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/base/testing/temp_folder.h"
#include "core/platform/testing/zip_fixture.h"

namespace brendolax::platform {
namespace {

TEST(GetUnzippedPath, CopiesAMemberForTheOwnerAlone) {
  const base::testing::TempFolder folder;
  const std::string archive = folder.Join("in.zip");
  testing::WriteZip(archive, {{"DCIM/v.mp4", "video bytes"}});
  const std::string cache = folder.Join("cache");
  // A file already there is overwritten, and loses its looser mode.
  const std::string old = folder.Write("cache/DCIM/v.mp4", "an older, longer copy");
  chmod(old.c_str(), 0666);

  auto copy = GetUnzippedPath(archive + "/DCIM/v.mp4", cache);
  ASSERT_TRUE(copy) << copy.error().Message();
  EXPECT_TRUE(copy->extracted);
  EXPECT_EQ(copy->path, cache + "/DCIM/v.mp4");
  EXPECT_EQ(base::testing::ReadFile(copy->path), "video bytes");
  struct stat st {};
  ASSERT_EQ(stat(copy->path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(GetUnzippedPath, PlainPathsPassUnchanged) {
  const base::testing::TempFolder folder;
  // The folder's name contains ".zip" without being an archive, so the path must still count as a
  // plain one.
  const std::string plain = folder.Write("photos.zip.d/v.mp4", "x");
  for (const std::string& path : {plain, std::string("relative/v.mp4")}) {
    auto same = GetUnzippedPath(path, folder.Join("cache"));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->path, path);
    EXPECT_FALSE(same->extracted);
  }
}

TEST(GetUnzippedPath, AMemberThatClimbsOutWithBackslashesIsNeverCopied) {
  const base::testing::TempFolder folder;
  const std::string archive = folder.Join("in.zip");
  testing::WriteZip(archive, {{"../x.mp4", "escaped?"}});
  const std::string path = archive + "\\..\\x.mp4";
  EXPECT_EQ(GetUnzippedPath(path, folder.Join("cache")).error().Message(),
            "invalid file path: " + path);
  // The refusal comes before any folder is made, so not even the cache folder exists.
  EXPECT_FALSE(std::filesystem::exists(folder.Join("cache")));
}

TEST(GetUnzippedPath, AFailedCopyLeavesNoFile) {
  const base::testing::TempFolder folder;
  const std::string archive = folder.Join("in.zip");
  testing::WriteZip(archive, {{"v.mp4", "video bytes"}});
  std::string bytes = base::testing::ReadFile(archive);
  // Five letters replace five, so the offsets and sizes in the archive still hold and only the
  // member's checksum no longer matches. The error therefore comes while copying, after the target
  // has been created.
  bytes.replace(bytes.find("video"), 5, "VIDEO");
  folder.Write("in.zip", bytes);

  auto copy = GetUnzippedPath(archive + "/v.mp4", folder.Join("cache"));
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error().Message(), "read v.mp4: CRC error");
  EXPECT_EQ(access(folder.Join("cache/v.mp4").c_str(), F_OK), -1);

  auto missing = GetUnzippedPath(archive + "/w.mp4", folder.Join("cache"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "file w.mp4 not found in zip");
}

}  // namespace
}  // namespace brendolax::platform
