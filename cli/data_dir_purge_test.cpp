#include "cli/data_dir_purge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/testing/temp_folder.h"

namespace brendolax::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class PurgeDataDirectoryTest : public ::testing::Test {
 protected:
  std::string Dir() const { return folder_.Join("data"); }
  void MakeLibrary() const {
    for (const char* name : {"data.sqlite", "data.sqlite-wal", "data.sqlite-shm",
                             "cache/150sq/1.jpg", "cache/orig/2"}) {
      folder_.Write(std::string("data/") + name, "x");
    }
  }

  base::testing::TempFolder folder_;
};

TEST_F(PurgeDataDirectoryTest, RemovesTheProgramsEntriesAndTheEmptyFolders) {
  MakeLibrary();
  fs::create_directories(Dir() + "/library");
  auto report = PurgeDataDirectory(Dir());
  ASSERT_TRUE(report) << report.error().Message();
  EXPECT_TRUE(report->kept.empty());
  EXPECT_FALSE(fs::exists(Dir()));
}

TEST_F(PurgeDataDirectoryTest, RefusesAFolderWithoutADatabase) {
  const std::string mine = folder_.Write("home/letter.txt", "dear");
  auto report = PurgeDataDirectory(folder_.Join("home"));
  ASSERT_FALSE(report);
  EXPECT_THAT(report.error().Message(), HasSubstr("no brendolax database"));
  EXPECT_TRUE(fs::exists(mine));
}

TEST_F(PurgeDataDirectoryTest, KeepsTheLibraryAndOtherFilesOfTheUser) {
  MakeLibrary();
  const std::string original = folder_.Write("data/library/2024/beach.jpg", "not uploaded");
  const std::string other = folder_.Write("data/notes.txt", "mine");
  auto report = PurgeDataDirectory(Dir());
  ASSERT_TRUE(report);
  EXPECT_THAT(report->kept, ::testing::ElementsAre(Dir() + "/library", Dir()));
  EXPECT_TRUE(fs::exists(original));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_FALSE(fs::exists(Dir() + "/data.sqlite"));
  EXPECT_FALSE(fs::exists(Dir() + "/cache"));
}

TEST_F(PurgeDataDirectoryTest, NeverFollowsLinks) {
  MakeLibrary();
  const std::string outside = folder_.Write("photos/keep.jpg", "precious");
  fs::remove_all(Dir() + "/cache");
  fs::create_directory_symlink(folder_.Join("photos"), Dir() + "/cache");
  fs::create_directories(Dir() + "/library");
  fs::create_symlink(outside, Dir() + "/library/link.jpg");
  auto report = PurgeDataDirectory(Dir());
  ASSERT_TRUE(report);
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Dir() + "/cache")));
  // A link in the library is the user's entry: the library stays.
  EXPECT_THAT(report->kept, ::testing::Contains(Dir() + "/library"));
}

}  // namespace
}  // namespace brendolax::cli
