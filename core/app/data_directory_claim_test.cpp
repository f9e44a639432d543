// One run at a time on a data directory, and what a run that never ended left removed at
// the next start, nothing else.
#include "core/app/data_directory_claim.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"

namespace brendolax::app {
namespace {

namespace fs = std::filesystem;

class DataDirectoryClaimTest : public ::testing::Test {
 protected:
  DataDirectoryClaimTest() { fs::create_directories(cache_); }

  base::Result<DataDirectoryClaim> Take() {
    return DataDirectoryClaim::Take(data_, cache_, log_.logger());
  }

  base::testing::TempFolder folder_;
  const std::string data_ = folder_.path();
  const std::string cache_ = folder_.Join("cache");
  base::LogCapture log_;
};

TEST_F(DataDirectoryClaimTest, ASecondClaimIsRefusedUntilTheFirstGoes) {
  std::optional<DataDirectoryClaim> first(*Take());
  auto second = Take();
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().Is(utils::ErrDirectoryInUse()));
  EXPECT_EQ(second.error().Message(), data_ + " is in use by another process");
  first.reset();
  EXPECT_TRUE(Take());
}

// The first run ends without Finish, as a killed one does; what it left goes at the next
// claim: work folders of uploads and temporaries anywhere in the cache. Names the program
// never makes, and the user's files, stay.
TEST_F(DataDirectoryClaimTest, TheNextClaimRemovesWhatAnUnfinishedRunLeft) {
  (void)*Take();
  const std::vector<std::string> left = {
      folder_.Write("uploads/000042/1920le/seg_0001.m4s", "segment"),
      folder_.Write("uploads/1234567/video.mp4", "transcode"),
      folder_.Write("cache/takeout/upload_000007/IMG_1.JPG", "staged member"),
      folder_.Write("cache/150sq/.partial-000003.webp.0123456789abcdef.webp", "cut off"),
      folder_.Write("cache/orig/000004/.partial-a.jpg.0123456789abcdef.jpg", "cut off")};
  const std::vector<std::string> kept = {folder_.Write("uploads/notes/000042", "not ours"),
                                         folder_.Write("uploads/42/x", "not ours"),
                                         folder_.Write("cache/takeout/upload_x/y", "not ours"),
                                         folder_.Write("cache/150sq/000003.webp", "thumbnail"),
                                         folder_.Write("library/.partial-a.jpg", "the user's")};

  DataDirectoryClaim next = *Take();
  for (const std::string& path : left) EXPECT_FALSE(fs::exists(path)) << path;
  for (const std::string& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_THAT(log_.Text(), ::testing::HasSubstr("folders=3 temporaries=2"));
}

}  // namespace
}  // namespace brendolax::app
