#include "cli/data_dir_purge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/base/testing/temp_folder.h"

namespace brendolax::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class PurgeDataDirectoryTest : public ::testing::Test {
 protected:
  std::string Dir() const { return folder_.Join("data"); }
  // Everything the program makes in a data directory, as a start leaves it: the staging
  // and work folders of uploads empty, since the start swept those of the library's media.
  void MakeLibrary() const {
    for (const char* name :
         {"data.sqlite", "data.sqlite-wal", "data.sqlite-shm", "secrets.json",
          "secrets.json.damaged", "secrets.json.damaged-1", "secrets.json.tmp-Ab12Cd",
          "cache/150sq/000001.webp", "cache/orig/000002/original.webp", "cache/log.txt",
          "cache/crash_logs/event.json", "cache/u33d/location.pb", "cache/u33d/values_en.pb",
          "cache/u33d/values_native.pb", "cache/u33d/values_de.pb.x1Y2z3", "cache/7/location.pb",
          "cache/unzipped-x1Y2z3/b.jpg", "cache/share/c.jpg", "cache/clusters/4/0.jpg"}) {
      folder_.Write(std::string("data/") + name, "x");
    }
    for (const char* empty : {"cache/takeout", "uploads", "library"}) {
      fs::create_directories(Dir() + "/" + empty);
    }
  }
  // Every regular file below the data directory.
  std::vector<std::string> FilesLeft() const {
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(Dir())) {
      if (entry.is_regular_file()) left.push_back(entry.path().string());
    }
    return left;
  }

  base::testing::TempFolder folder_;
};

TEST_F(PurgeDataDirectoryTest, RemovesTheProgramsEntriesAndTheEmptyFolders) {
  MakeLibrary();
  auto report = PurgeDataDirectory(Dir());
  ASSERT_TRUE(report) << report.error().Message();
  EXPECT_THAT(report->kept, ::testing::IsEmpty());
  EXPECT_FALSE(fs::exists(Dir()));
}

// A folder whose database file is no library of its own was never a data directory: even
// the entries named as the program names its own are the user's.
TEST_F(PurgeDataDirectoryTest, RefusesAFolderWithoutALibrary) {
  const struct {
    const char* name;
    std::function<void()> database;
  } cases[] = {
      {"no database", [] {}},
      {"an empty database file", [&] { folder_.Write("home/data.sqlite", ""); }},
      {"a link to a library elsewhere",
       [&] {
         fs::create_symlink(folder_.Write("other/data.sqlite", "a library"),
                            folder_.Join("home/data.sqlite"));
       }},
  };
  EXPECT_EQ(InspectDataDirectory(folder_.Join("nowhere")), DataDirectoryContents::kNothing);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_.Join("home"));
    const std::string mine = folder_.Write("home/letter.txt", "dear");
    const std::string cached = folder_.Write("home/cache/150sq/000001.webp", "mine too");
    const std::string secrets = folder_.Write("home/secrets.json", "mine too");
    c.database();
    EXPECT_EQ(InspectDataDirectory(folder_.Join("home")), DataDirectoryContents::kOther);
    auto report = PurgeDataDirectory(folder_.Join("home"));
    ASSERT_FALSE(report);
    EXPECT_THAT(report.error().Message(), HasSubstr("no brendolax database"));
    for (const std::string& path : {mine, cached, secrets}) EXPECT_TRUE(fs::exists(path)) << path;
  }
}

// Entries of the user's named like the program's own, each in a folder the program also
// uses: they stay, with the folders that hold them, and the program's own beside them go.
TEST_F(PurgeDataDirectoryTest, KeepsTheUsersFilesThatLookLikeThePrograms) {
  MakeLibrary();
  const std::vector<std::string> mine = {
      folder_.Write("data/library/2024/beach.jpg", "not uploaded"),
      folder_.Write("data/notes.txt", "mine"),
      folder_.Write("data/secrets.json.bak", "the user's copy"),
      folder_.Write("data/data.sqlite.bak", "the user's copy"),
      folder_.Write("data/cache/holiday/notes.txt", "a folder of the user's in the cache"),
      folder_.Write("data/cache/2023/holiday.jpg", "named like a map cell"),
      folder_.Write("data/cache/u33d/notes.txt", "beside a cell's own files"),
      folder_.Write("data/cache/u33d/location.pb.bak", "named like a cell's file"),
      folder_.Write("data/cache/u33d/values_EN.pb", "named like a cell's file"),
      folder_.Write("data/cache/unzipped-holiday/a.jpg", "named like a tool's copy folder"),
      folder_.Write("data/cache/takeout/upload_123456/notes.txt", "named like a staging folder"),
      folder_.Write("data/uploads/20240115/holiday.jpg", "named like a video's work folder")};
  auto report = PurgeDataDirectory(Dir());
  ASSERT_TRUE(report) << report.error().Message();
  EXPECT_THAT(FilesLeft(), ::testing::UnorderedElementsAreArray(mine));
  const std::string cache = Dir() + "/cache";
  EXPECT_THAT(report->kept, ::testing::UnorderedElementsAre(
                                cache + "/2023", cache + "/u33d", cache + "/takeout", cache,
                                Dir() + "/uploads", Dir() + "/library", Dir()));
  EXPECT_EQ(report->kept.back(), Dir());
}

// A link goes as a link or stays, and the files it leads to stay whole, wherever it is.
TEST_F(PurgeDataDirectoryTest, NeverFollowsLinks) {
  const struct {
    const char* link;
    bool stays;  // a link is the program's own entry only inside one of its own folders
  } cases[] = {
      {"cache", true},
      {"cache/takeout", true},
      {"uploads", true},
      {"library", true},
      {"cache/150sq", true},
      {"cache/u33d", true},
      {"cache/7/location.pb", true},
      {"cache/orig/000002/link.jpg", false},
      {"data.sqlite-wal", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    fs::remove_all(Dir());
    fs::remove_all(folder_.Join("photos"));
    MakeLibrary();
    const std::vector<std::string> outside = {folder_.Write("photos/keep.jpg", "precious"),
                                              folder_.Write("photos/location.pb", "mine"),
                                              folder_.Write("photos/upload_000001/a.jpg", "mine"),
                                              folder_.Write("photos/000001/b.jpg", "mine")};
    const fs::path link = Dir() + "/" + c.link;
    fs::remove_all(link);
    fs::create_symlink(folder_.Join("photos"), link);
    auto report = PurgeDataDirectory(Dir());
    ASSERT_TRUE(report) << report.error().Message();
    for (const std::string& path : outside) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(fs::is_symlink(link), c.stays);
    EXPECT_EQ(fs::exists(Dir()), c.stays);
  }
}

}  // namespace
}  // namespace brendolax::cli
