#include "core/platform/tools/tool_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/base/testing/temp_folder.h"

namespace brendolax::platform {
namespace {

TEST(GetExecutablePath, PrefersTheCopyBesideTheProgramThenTheSystemFolder) {
  const base::testing::TempFolder folder;
  const std::string beside = folder.Write("ffmpeg", "#!/bin/sh\n");
  folder.Write("ffprobe/placeholder", "");  // a folder of that name is no tool
  EXPECT_EQ(FindTool("ffmpeg", folder.path()), beside);
  EXPECT_EQ(FindTool("ffprobe", folder.path()), "/usr/bin/ffprobe");
  EXPECT_EQ(FindTool("vipsthumbnail", folder.path()), "/usr/bin/vipsthumbnail");
  EXPECT_EQ(FindTool("ffmpeg", ""), "/usr/bin/ffmpeg");
}

TEST(GetExecutablePath, TheOverrideFolderWins) {
  // The test program's folder holds no tools of these names.
  EXPECT_EQ(GetExecutablePath("ffprobe"), "/usr/bin/ffprobe");
  SetToolDirectoryOverride("/fakes");
  EXPECT_EQ(GetExecutablePath("ffprobe"), "/fakes/ffprobe");
  SetToolDirectoryOverride(std::nullopt);
  EXPECT_EQ(GetExecutablePath("ffprobe"), "/usr/bin/ffprobe");
}

}  // namespace
}  // namespace brendolax::platform
