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
    for (const char* name :
         {"data.sqlite", "data.sqlite-wal", "data.sqlite-shm", "secrets.json",
          "secrets.json.damaged", "secrets.json.damaged-1", "secrets.json.tmp-Ab12Cd",
          "cache/150sq/000001.webp", "cache/orig/000002/original.webp", "cache/log.txt",
          "cache/crash_logs/event.json", "cache/u33d/location.pb", "cache/takeout/upload_000003/a",
          "cache/unzipped-x1Y2z3/b.jpg", "cache/share/c.jpg", "cache/clusters/4/0.jpg"}) {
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
  const std::string cached = folder_.Write("home/cache/150sq/000001.webp", "mine too");
  EXPECT_EQ(InspectDataDirectory(folder_.Join("home")), DataDirectoryContents::kOther);
  EXPECT_EQ(InspectDataDirectory(folder_.Join("nowhere")), DataDirectoryContents::kNothing);
  auto report = PurgeDataDirectory(folder_.Join("home"));
  ASSERT_FALSE(report);
  EXPECT_THAT(report.error().Message(), HasSubstr("no brendolax database"));
  EXPECT_TRUE(fs::exists(mine));
  EXPECT_TRUE(fs::exists(cached));
}

TEST_F(PurgeDataDirectoryTest, KeepsTheLibraryAndOtherFilesOfTheUser) {
  MakeLibrary();
  const std::string original = folder_.Write("data/library/2024/beach.jpg", "not uploaded");
  const std::string other = folder_.Write("data/notes.txt", "mine");
  const std::string secrets_copy = folder_.Write("data/secrets.json.bak", "the user's copy");
  const std::string in_cache = folder_.Write("data/cache/holiday/notes.txt", "kept in the cache");
  auto report = PurgeDataDirectory(Dir());
  ASSERT_TRUE(report);
  EXPECT_THAT(report->kept, ::testing::ElementsAre(Dir() + "/cache", Dir() + "/library", Dir()));
  for (const std::string& kept : {original, other, secrets_copy, in_cache}) {
    EXPECT_TRUE(fs::exists(kept)) << kept;
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(Dir())) {
    if (entry.is_regular_file()) left.push_back(entry.path().string());
  }
  EXPECT_THAT(left, ::testing::UnorderedElementsAre(original, other, secrets_copy, in_cache));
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
  // Links are the user's entries: they stay, and so do the folders that hold them.
  EXPECT_TRUE(fs::is_symlink(Dir() + "/cache"));
  EXPECT_THAT(report->kept, ::testing::ElementsAre(Dir() + "/cache", Dir() + "/library", Dir()));
}

}  // namespace
}  // namespace brendolax::cli
