// One run at a time on a data directory, and what a run that never ended left removed at
// the next start, nothing else: the library that the claim opens over real files tells
// which work folders are the program's.
#include "core/app/data_directory_claim.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/db/queries/open.h"
#include "core/db/repo/testing/memory_secret_store.h"

namespace brendolax::app {
namespace {

namespace fs = std::filesystem;

class DataDirectoryClaimTest : public ::testing::Test {
 protected:
  DataDirectoryClaimTest() { MakeDataDirectory(); }
  ~DataDirectoryClaimTest() override { CloseLibrary(); }

  // A start: the claim, which opens the library of the data directory as the core does.
  base::Result<DataDirectoryClaim> Take() {
    return DataDirectoryClaim::Take(
        data_, cache_, [this]() -> db::Repo& { return OpenLibrary(); }, log_.logger());
  }

  // As the core makes it: open to its owner alone.
  void MakeDataDirectory() const {
    fs::create_directories(cache_);
    fs::permissions(data_, fs::perms::owner_all);
  }

  db::Repo& OpenLibrary() {
    if (!repo_) {
      auto db = db::OpenDatabaseConnection(ctx_, db::DefaultDatabase(data_), log_.logger());
      EXPECT_TRUE(db) << db.error().Message();
      EXPECT_TRUE(db->Migrate());
      repo_ = std::make_unique<db::Repo>(*db, log_.logger(),
                                         std::make_shared<db::testing::MemorySecretStore>());
    }
    return *repo_;
  }

  void CloseLibrary() {
    if (repo_) {
      EXPECT_TRUE(repo_->Close());
    }
    repo_.reset();
  }

  // Stores media with these ids in the library at `database`, made when missing.
  void StoreMedia(const std::string& database, std::initializer_list<int64_t> media) {
    auto db = db::OpenDatabaseConnection(ctx_, database, log_.logger());
    ASSERT_TRUE(db) << db.error().Message();
    ASSERT_TRUE(db->Migrate());
    for (const int64_t id : media) {
      ASSERT_TRUE(
          db->ExecContext(ctx_, "INSERT INTO media (id, type, state) VALUES (?, 1, -5)", id));
    }
    ASSERT_TRUE(db->Close());
  }

  // A run killed while these media were uploading: its library holds them, and its claim
  // never finished.
  void KilledRunOf(std::initializer_list<int64_t> media) {
    (void)*Take();
    CloseLibrary();
    StoreMedia(db::DefaultDatabase(data_), media);
  }

  base::testing::TempFolder folder_;
  const std::string data_ = folder_.Join("data");
  const std::string cache_ = folder_.Join("data/cache");
  base::LogCapture log_;
  const base::Context ctx_ = base::Context::Background();
  std::unique_ptr<db::Repo> repo_;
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

// What goes at the next claim: the work folders of the library's media, by the exact
// names an upload gives them, and temporaries anywhere in the cache. What only looks like
// them stays, and so does what a link leads to.
TEST_F(DataDirectoryClaimTest, TheNextClaimRemovesTheWorkFoldersOfTheLibrarysMediaAlone) {
  KilledRunOf({1, 42, 1234567});
  const std::vector<std::string> left = {
      folder_.Write("data/uploads/000042/1920le/seg_0001.m4s", "segment"),
      folder_.Write("data/uploads/1234567/video.mp4", "transcode"),
      folder_.Write("data/cache/takeout/upload_000001/IMG_1.JPG", "staged member"),
      folder_.Write("data/cache/150sq/.partial-000003.webp.0123456789abcdef.webp", "cut off"),
      folder_.Write("data/cache/orig/000004/.partial-a.jpg.0123456789abcdef.jpg", "cut off")};
  const std::string elsewhere = folder_.Write("photos/2024/beach.jpg", "the user's");
  fs::create_directory_symlink(folder_.Join("photos"), data_ + "/uploads/000001");
  fs::create_directory_symlink(folder_.Join("photos"), cache_ + "/takeout/upload_001234");
  const std::vector<std::string> kept = {
      folder_.Write("data/uploads/20240115/holiday.jpg", "an id the library never made"),
      folder_.Write("data/cache/takeout/upload_123456/notes.txt", "an id the library never made"),
      folder_.Write("data/uploads/0000042/x", "not the name of medium 42's folder"),
      folder_.Write("data/uploads/42/x", "not the name of medium 42's folder"),
      folder_.Write("data/uploads/+00042/x", "not the name of medium 42's folder"),
      folder_.Write("data/cache/takeout/upload_42/x", "not the name of medium 42's folder"),
      folder_.Write("data/cache/takeout/000042/x", "the name of another kind of folder"),
      folder_.Write("data/uploads/upload_000042/x", "the name of another kind of folder"),
      folder_.Write("data/uploads/notes/000042", "not ours"),
      folder_.Write("data/cache/takeout/upload_x/y", "not ours"),
      folder_.Write("data/uploads/001234", "a file, not a folder"),
      folder_.Write("data/cache/150sq/000003.webp", "thumbnail"),
      folder_.Write("data/library/.partial-a.jpg", "the user's"),
      elsewhere};

  DataDirectoryClaim next = *Take();
  for (const std::string& path : left) EXPECT_FALSE(fs::exists(path)) << path;
  for (const std::string& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::is_symlink(data_ + "/uploads/000001"));
  EXPECT_TRUE(fs::is_symlink(cache_ + "/takeout/upload_001234"));
  EXPECT_THAT(log_.Text(), ::testing::HasSubstr("folders=3 temporaries=2"));
}

// A folder above the work folders that is a link is never entered: what it leads to is
// the user's, even where it looks like what a killed run left.
class ALinkAboveTheWorkFolders : public DataDirectoryClaimTest,
                                 public ::testing::WithParamInterface<std::string> {};

TEST_P(ALinkAboveTheWorkFolders, IsNeitherFollowedNorRemoved) {
  KilledRunOf({1});
  const std::vector<std::string> kept = {
      folder_.Write("elsewhere/000001/a.jpg", "the user's"),
      folder_.Write("elsewhere/upload_000001/b.jpg", "the user's"),
      folder_.Write("elsewhere/takeout/upload_000001/c.jpg", "the user's"),
      folder_.Write("elsewhere/.partial-d.jpg.0123456789abcdef.jpg", "the user's"),
      folder_.Write("elsewhere/run-in-progress", "")};
  const std::string link = data_ + "/" + GetParam();
  fs::remove_all(link);
  fs::create_directories(fs::path(link).parent_path());
  fs::create_directory_symlink(folder_.Join("elsewhere"), link);

  auto next = Take();
  for (const std::string& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::is_symlink(link));
}

INSTANTIATE_TEST_SUITE_P(DataDirectoryClaimTest, ALinkAboveTheWorkFolders,
                         ::testing::Values("uploads", "cache/takeout", "cache"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '/', '_');
                           return name;
                         });

// A folder whose database was never a library of its own: whatever is in it is the
// user's, the program's names included.
TEST_F(DataDirectoryClaimTest, NothingIsSweptWhereNoLibraryWasBefore) {
  const struct {
    const char* name;
    std::function<void()> database;
  } cases[] = {
      {"no database", [] {}},
      {"an empty database file", [&] { folder_.Write("data/data.sqlite", ""); }},
      {"a link to a library elsewhere",
       [&] {
         fs::create_directories(folder_.Join("other"));
         StoreMedia(folder_.Join("other/data.sqlite"), {1});
         fs::create_symlink(folder_.Join("other/data.sqlite"), data_ + "/data.sqlite");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data_);
    fs::remove_all(folder_.Join("other"));
    MakeDataDirectory();
    c.database();
    const std::vector<std::string> kept = {
        folder_.Write("data/uploads/000001/holiday.jpg", "the user's"),
        folder_.Write("data/cache/takeout/upload_000001/notes.txt", "the user's"),
        folder_.Write("data/cache/.partial-e.jpg.0123456789abcdef.jpg", "the user's"),
        folder_.Write("data/cache/run-in-progress", "")};

    auto claim = Take();
    ASSERT_TRUE(claim) << claim.error().Message();
    for (const std::string& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
    CloseLibrary();
  }
}

}  // namespace
}  // namespace brendolax::app
