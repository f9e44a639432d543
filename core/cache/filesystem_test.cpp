/*
 * Runs the file-system cache on a real temporary directory and checks both its answers and what
 * lies on disk afterwards. Tests put entries in through the cache or plant files beside it, then
 * compare contents, folder listings and modes. The fixture's file helpers take paths relative to
 * the directory the cache works in, so the two views can be set against each other. Listings
 * matter as much as contents: a forgotten temporary or a neighbour removed by mistake shows only
 * there.
 */
#include "core/cache/filesystem.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "core/cache/testing/cache_fixture.h"
#include "core/utils/process/partial_file.h"

namespace brendolax::cache {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TempCacheDir;

// The span borrows the text, so the string behind it must outlive the store that reads it.
std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Yields its text, then fails.
class FailingReader : public base::Reader {
 public:
  explicit FailingReader(std::string text) : text_(std::move(text)) {}
  base::Result<size_t> Read(std::span<uint8_t> buffer) override {
    // The error comes on the second call, when bytes have already been handed over, so a store has
    // to discard a partly written file and not merely decline to start.
    if (given_) return base::Error("disk unplugged");
    given_ = true;
    // One read hands over the whole text, so the text must fit the caller's buffer.
    std::copy(text_.begin(), text_.end(), buffer.begin());
    return text_.size();
  }

 private:
  std::string text_;
  bool given_ = false;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // The mask drops the file-type bits, so a private folder compares equal to 0700. After a failed
  // stat the zeroed struct gives 0.
  return st.st_mode & 0777;
}

class FileSystemCacheTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves only this helper: the test is marked as failed but runs on.
  void Put(const Key& key, std::string_view content) {
    auto put = PutByteSlice(files_, Bytes(content), key);
    ASSERT_TRUE(put) << put.error().Message();
  }
  std::string Get(const Key& key) {
    auto bytes = GetByteSlice(files_, key);
    // The error becomes part of the returned text, so a failed comparison of contents also prints
    // why the read failed.
    if (!bytes) return "error: " + bytes.error().Message();
    return std::string(bytes->begin(), bytes->end());
  }

  TempCacheDir f_;
  // Must stay declared after f_: members are initialised in declaration order, and this reference
  // is taken from it.
  FileSystemCache& files_ = *f_.files();
  const Key thumb_ = NewPhotoRepKey("250h", 42);
};

TEST_F(FileSystemCacheTest, StartMakesTheSevenPrivateFoldersAndDropsLooseOriginals) {
  f_.WriteFile("orig/000007.jpg", "old flat layout");
  f_.WriteFile("orig/000008/IMG.jpg", "current layout");
  ASSERT_TRUE(InitCacheDirectories(f_.dir()));
  // Ten types have a folder name, but face, live_orig and live_web are absent here: their folders
  // come with the first file put into them.
  EXPECT_THAT(f_.List(""),
              ElementsAre("150sq", "1920le", "250h", "chunk", "geodata", "orig", "playlist"));
  for (const std::string& folder : f_.List("")) EXPECT_EQ(ModeOf(f_.dir() + "/" + folder), 0700u);
  EXPECT_THAT(f_.List("orig"), ElementsAre("000008"));
  EXPECT_TRUE(f_.Exists("orig/000008/IMG.jpg"));

  f_.WriteFile("blocker", "a file where the cache directory should be");
  // A regular file where a directory is needed makes creation fail whatever the user's privileges,
  // which a permission-based setup would not do for root.
  auto broken = NewFileSystemCache(f_.dir() + "/blocker");
  ASSERT_FALSE(broken);
  EXPECT_THAT(broken.error().Message(),
              ::testing::StartsWith("failed to create cache directory: "));
}

TEST_F(FileSystemCacheTest, StoredEntriesAreReadBackAndMissingOnesAreMisses) {
  Put(thumb_, "webp bytes");
  EXPECT_TRUE(files_.Has(thumb_));
  EXPECT_EQ(Get(thumb_), "webp bytes");
  EXPECT_EQ(files_.Size(thumb_), 10);
  EXPECT_EQ(files_.GetAsPath(thumb_), f_.dir() + "/250h/000042.webp");

  // Created by the first store into it.
  const Key face = NewFaceKey(17);
  Put(face, "jpeg");
  EXPECT_EQ(f_.ReadFile("face/000017.jpg"), "jpeg");
  // A folder made on demand must be as private as those made at the start.
  EXPECT_EQ(ModeOf(f_.dir() + "/face"), 0700u);

  const Key missing = NewPhotoRepKey("1920le", 42);
  EXPECT_FALSE(files_.Has(missing));
  EXPECT_EQ(files_.GetAsPath(missing), "");
  EXPECT_EQ(files_.Size(missing), 0);
  auto got = files_.Get(missing);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(ErrNotExist()));
}

TEST_F(FileSystemCacheTest, AnEmptyFileIsAMissAndNothingEmptyIsStored) {
  // What a render that failed after creating its output leaves behind.
  f_.WriteFile("250h/000042.webp", "");
  // Presence, path and read must agree on an empty file; otherwise a caller could be told of an
  // entry that it then cannot read.
  EXPECT_FALSE(files_.Has(thumb_));
  EXPECT_EQ(files_.GetAsPath(thumb_), "");
  auto got = files_.Get(thumb_);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(ErrNotExist()));

  Put(thumb_, "good");
  auto empty = PutByteSlice(files_, {}, thumb_);
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().Is(ErrEmptyEntry()));
  EXPECT_EQ(Get(thumb_), "good");
  // The refused store must also take its temporary with it, leaving just the older entry.
  EXPECT_THAT(f_.List("250h"), ElementsAre("000042.webp"));
}

TEST_F(FileSystemCacheTest, AFailedStoreKeepsTheEntryBeforeItAndLeavesNoPartialFile) {
  Put(thumb_, "complete");
  auto failed = files_.Put(thumb_, std::make_unique<FailingReader>("half"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "disk unplugged");
  EXPECT_EQ(Get(thumb_), "complete");

  const Key fresh = NewPlaylistKey(5);
  // With no earlier entry to fall back on, the failed store must leave the key absent, not a
  // playlist cut short.
  ASSERT_FALSE(files_.Put(fresh, std::make_unique<FailingReader>("#EXTM3U")));
  EXPECT_FALSE(files_.Has(fresh));
  EXPECT_THAT(f_.List("playlist"), IsEmpty());
  EXPECT_THAT(f_.List("250h"), ElementsAre("000042.webp"));
}

TEST_F(FileSystemCacheTest, AStoreRemovesWhatKilledStoresInItsFolderLeftBehind) {
  // What a store killed midway leaves where files cannot be unnamed: its temporary, named
  // after the entry, here of this entry and of another one.
  const auto when = std::chrono::system_clock::now() - std::chrono::hours(2);
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch());
  // utimensat takes the access time first and the modification time second; both are set two hours
  // back so that the leftovers count as stale.
  const timespec times[2] = {{s.count(), 0}, {s.count(), 0}};
  for (const char* entry : {"/250h/000042.webp", "/250h/000043.webp"}) {
    const std::string leftover = utils::PartialPathFor(f_.dir() + entry);
    f_.WriteFile("250h/" + fs::path(leftover).filename().string(), "half");
    // The times are set after the write, which would itself move them to the present.
    ASSERT_EQ(utimensat(AT_FDCWD, leftover.c_str(), times, 0), 0);
  }
  // This has to be the first store into the folder: sweeps of a shared folder are spaced out, so
  // an earlier one could have used up the sweep that this test waits for.
  Put(thumb_, "complete");
  EXPECT_THAT(f_.List("250h"), ElementsAre("000042.webp"));
}

TEST_F(FileSystemCacheTest, ConcurrentStoresOfOneKeyLeaveOneOfThemWhole) {
  std::vector<std::string> contents;
  // Each text has its own letter and length, from 1000 times 'a' to 351000 times 'h', so a file
  // mixed from two stores equals none of them.
  for (int i = 0; i < 8; ++i) contents.push_back(std::string(1000 + i * 50000, 'a' + i));
  std::vector<std::thread> threads;
  for (const std::string& c : contents) {
    threads.emplace_back([&, c] {
      for (int round = 0; round < 5; ++round) EXPECT_TRUE(PutByteSlice(files_, Bytes(c), thumb_));
    });
  }
  for (std::thread& t : threads) t.join();
  // Which store wins is left open; only its wholeness is required.
  EXPECT_THAT(contents, ::testing::Contains(Get(thumb_)));
  EXPECT_THAT(f_.List("250h"), ElementsAre("000042.webp"));
}

TEST_F(FileSystemCacheTest, AMediumsFolderHoldsOnlyItsLastOriginal) {
  Put(NewOrigKey(42, "IMG_1.HEIC"), "heic");
  Put(NewOrigKey(42, "IMG_1.jpg"), "jpeg");
  // The two names give different paths, so renaming the new file into place would not replace the
  // old one: the store has to remove it separately.
  EXPECT_THAT(f_.List("orig/000042"), ElementsAre("IMG_1.jpg"));
  Put(NewVideoPreviewOrigKey(42), "preview");
  EXPECT_THAT(f_.List("orig/000042"), ElementsAre("preview.webp"));

  // A failed store leaves the original before it.
  ASSERT_FALSE(files_.Put(NewOrigKey(42, "x.png"), std::make_unique<FailingReader>("png")));
  EXPECT_THAT(f_.List("orig/000042"), ElementsAre("preview.webp"));

  // The name given here was never stored. Deletion goes by the medium's reference, so the folder
  // goes whatever file it holds.
  ASSERT_TRUE(files_.Delete(NewOrigKey(42, "another-name.jpg")));
  EXPECT_FALSE(f_.Exists("orig/000042"));
  EXPECT_TRUE(files_.Delete(NewOrigKey(42, "x"))) << "an absent folder is no failure";
}

TEST_F(FileSystemCacheTest, DeleteRemovesOneFileAndAbsentOnesAreNoFailure) {
  Put(thumb_, "a");
  Put(NewPhotoRepKey("250h", 43), "b");
  ASSERT_TRUE(files_.Delete(thumb_));
  EXPECT_TRUE(files_.Delete(thumb_));
  EXPECT_THAT(f_.List("250h"), ElementsAre("000043.webp"));
}

TEST_F(FileSystemCacheTest, DeletingAllChunksTakesEverySegmentOfThatVideoOnly) {
  // The gap between parts 1 and 7 catches a deletion that counts upwards and stops at the first
  // missing part.
  for (int part : {0, 1, 7}) Put(NewVideoChunkKey(421234, part), "segment");
  // The padding is only a minimum width, so 4212345_0001 also begins with 421234; matching must
  // include the underscore after the reference.
  Put(NewVideoChunkKey(4212345, 1), "a longer id with the same digits first");
  Put(NewVideoChunkKey(42, 1), "another video");
  ASSERT_TRUE(files_.DeleteAllChunks(NewVideoChunkKey(421234, 1)));
  EXPECT_THAT(f_.List("chunk"), ElementsAre("000042_0001.m4s", "4212345_0001.m4s"));
}

TEST_F(FileSystemCacheTest, MovingAFileInAtItsOwnPathChangesNothing) {
  Put(thumb_, "rendered in place");
  // The second path names the same file in another spelling, which a plain comparison of strings
  // would take for a different source.
  for (const std::string& src :
       {f_.dir() + "/250h/000042.webp", f_.dir() + "/./250h//000042.webp"}) {
    ASSERT_TRUE(files_.MoveFileIntoCache(src, thumb_)) << src;
    EXPECT_EQ(Get(thumb_), "rendered in place");
  }

  // Beside the cache directory, so outside the cache but on the file system that a rename needs.
  f_.WriteFile("../elsewhere.mp4", "video");
  const std::string src = fs::path(f_.dir()).parent_path() / "elsewhere.mp4";
  ASSERT_TRUE(files_.MoveFileIntoCache(src, NewPhotoRepKey("live_web", 42)));
  EXPECT_FALSE(fs::exists(src));
  EXPECT_EQ(f_.ReadFile("live_web/000042.mp4"), "video");

  Put(NewOrigKey(9, "old.jpg"), "old");
  f_.WriteFile("../new.png", "new");
  ASSERT_TRUE(files_.MoveFileIntoCache(fs::path(f_.dir()).parent_path() / "new.png",
                                       NewOrigKey(9, "new.png")));
  // Moving a file in keeps the same rule as storing one: the medium's earlier original goes.
  EXPECT_THAT(f_.List("orig/000009"), ElementsAre("new.png"));

  EXPECT_FALSE(files_.MoveFileIntoCache(src, thumb_)) << "the source is gone";
}

// The cache shares its directory: the crash events waiting to be sent and the log file
// are not the cache's, and a logout that took them would lose unsent crash reports and
// the folder every later crash is written to.
TEST_F(FileSystemCacheTest, ClearAllEmptiesTheCachesOwnFoldersAndLeavesTheOtherTenants) {
  Put(thumb_, "a");
  Put(NewOrigKey(1, "a.jpg"), "b");
  Put(NewFaceKey(3), "c");
  f_.WriteFile("share/1-a.jpg", "decrypted copy");
  f_.WriteFile("log.txt", "time=...");
  f_.WriteFile("crash_logs/1_x.log", "{}");
  ASSERT_TRUE(files_.ClearAll());
  // The share and face folders are gone altogether, since neither is among the seven that are made
  // again; the log file and crash folder stay.
  EXPECT_THAT(f_.List(""), ElementsAre("150sq", "1920le", "250h", "chunk", "crash_logs", "geodata",
                                       "log.txt", "orig", "playlist"));
  for (const char* folder : {"150sq", "1920le", "250h", "chunk", "geodata", "orig", "playlist"}) {
    EXPECT_THAT(f_.List(folder), IsEmpty()) << folder;
  }
  EXPECT_EQ(f_.ReadFile("log.txt"), "time=...");
  EXPECT_EQ(f_.ReadFile("crash_logs/1_x.log"), "{}");
  EXPECT_EQ(ModeOf(f_.dir()), 0700u);
}

}  // namespace
}  // namespace brendolax::cache
