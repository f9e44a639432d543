/*
 * Runs the incremental scan and the two-step rescan on real temporary folders and checks which
 * files are delivered and when a directory's last scan moves. That time lives in two places, the
 * platform's directory list and the recorder hook, which here fills a map. The tests hold both to
 * one rule: the last scan moves only after a directory was fully listed, its files accepted and
 * the new time recorded. A rescan moves nothing itself; it returns a cursor that
 * CommitFolderRescan applies later.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/base/unicode.h"
#include "core/platform/desktop/desktop_platform.h"
#include "core/platform/testing/deep_tree.h"
#include "core/platform/testing/fake_tools.h"
#include "platform.pb.h"

namespace brendolax::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// Scan() gathers what one incremental scan delivers, recorded_ keeps the times passed to the
// recorder by directory ID, and fail_recorder_ makes that recorder refuse. The platform is
// declared after the folder and the log because its construction uses both.
class FolderScanTest : public ::testing::Test {
 protected:
  FolderScanTest()
      : platform_(NewDesktopPlatform("cli", folder_.Join("data"), log_.logger(), true)) {
    platform_->SetDirectoryLastScan = [this](const base::Context&, int64_t id, base::Time t) {
      // The refusal comes before the map is touched, so recorded_ holds only times that were
      // accepted.
      if (fail_recorder_) return base::Result<>(base::Error("database is locked"));
      recorded_[id] = t;
      return base::Ok();
    };
  }

  // The references each scan delivered, with their collections.
  base::Result<std::vector<std::string>> Scan(
      const base::Context& ctx = base::Context::Background()) {
    std::vector<std::string> seen;
    // A failed scan returns its error from here, and the files seen up to then are dropped. Tests
    // that need both call ScanForNewItems themselves.
    BX_TRY(platform_->ScanForNewItems(
        ctx, base::Time(), [&](const base::Context&, LocalMediaItem item) {
          // The extra 1 removes the slash after the temporary folder's path, so a file b.mov in
          // p/sub reads "p/sub/b.mov|sub" when it was found from p.
          seen.push_back(item.LocalReference.substr(folder_.path().size() + 1) + "|" +
                         item.Collection);
          return base::Ok();
        }));
    return seen;
  }
  // The index is the position in the list given to SetDirectories, not the directory's ID.
  SyncDirectory Directory(size_t i) { return platform_->Directories().at(i); }

  testing::FakeTools tools_;
  base::testing::TempFolder folder_;
  base::LogCapture log_;
  std::shared_ptr<DesktopPlatform> platform_;
  std::map<int64_t, base::Time> recorded_;
  bool fail_recorder_ = false;
};

TEST_F(FolderScanTest, DeliversEachDirectorysNewFilesAndMovesItsLastScan) {
  EXPECT_THAT(Scan().value(), ElementsAre());
  folder_.Write("p/a.jpg", "x");
  folder_.Write("p/sub/b.mov", "x");
  // A text file is not a supported type, so it must not show up in any scan.
  folder_.Write("p/sub/notes.txt", "x");
  // Nested sync directories each deliver what lies below them.
  platform_->SetDirectories(
      {{1, folder_.Join("p"), std::nullopt}, {2, folder_.Join("p/sub"), std::nullopt}});
  const base::Time before = base::Time::Now();
  // b.mov is delivered twice, once for each directory that contains it. The collection is relative
  // to the directory scanned: "sub" seen from p, empty seen from p/sub.
  EXPECT_THAT(Scan().value(), UnorderedElementsAre("p/a.jpg|", "p/sub/b.mov|sub", "p/sub/b.mov|"));
  for (int64_t id : {1, 2}) {
    ASSERT_TRUE(Directory(id - 1).LastScan);
    // The scan notes its start before walking, so the stored time may precede the delivery of the
    // files but not the call itself.
    EXPECT_GE(*Directory(id - 1).LastScan, before);
    EXPECT_EQ(Directory(id - 1).LastScan->OffsetSeconds(), 0);
    EXPECT_EQ(recorded_.at(id), *Directory(id - 1).LastScan);
  }
  EXPECT_THAT(log_.Text(), HasSubstr("msg=\"scanning directory\" logger=desktop directory=" +
                                     folder_.Join("p")));
  // The count covers p alone, with a.jpg and sub/b.mov; p/sub is walked and counted separately.
  EXPECT_THAT(log_.Text(), HasSubstr("msg=\"found 2 items in " + folder_.Join("p") + "\""));
  // Nothing changed since: nothing is delivered again.
  EXPECT_THAT(Scan().value(), ElementsAre());
}

// Three ways to stop early: the callback refuses a file, the recorder fails, or the context is
// cancelled.
TEST_F(FolderScanTest, AFailingStepEndsTheScanAndKeepsTheLastScan) {
  folder_.Write("p/a.jpg", "x");
  platform_->SetDirectories({{1, folder_.Join("p"), std::nullopt}});

  const auto refused = platform_->ScanForNewItems(base::Context::Background(), base::Time(),
                                                  [](const base::Context&, LocalMediaItem) {
                                                    return base::Result<>(base::Error("disk full"));
                                                  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "import " + folder_.Join("p/a.jpg") + ": disk full");
  EXPECT_FALSE(Directory(0).LastScan);

  // The refused import left no last scan, so a.jpg is delivered again and accepted this time. The
  // scan then gets as far as the recorder, which runs before the time in memory is moved, so a
  // failure there leaves both unchanged.
  fail_recorder_ = true;
  const auto unrecorded = Scan();
  ASSERT_FALSE(unrecorded);
  EXPECT_EQ(unrecorded.error().Message(),
            "set directory scan cursor for " + folder_.Join("p") + ": database is locked");
  EXPECT_FALSE(Directory(0).LastScan);

  // The context is checked before each directory is walked, so a scan cancelled beforehand ends
  // with the cancellation error itself, without an import prefix.
  const base::CancellableContext cancelled = base::WithCancel(base::Context::Background());
  cancelled.cancel();
  EXPECT_TRUE(Scan(cancelled.ctx).error().Is(base::ErrCanceled()));
}

TEST_F(FolderScanTest, OnlyAFolderThatCannotBeListedHoldsBackItsDirectory) {
  folder_.Write("q/b.jpg", "x");
  folder_.Write("r/c.jpg", "x");
  folder_.Write("s/d.jpg", "x");
  // A link whose target is gone will not read later either: it is passed over for good.
  ASSERT_EQ(symlink("nowhere", folder_.Join("r/gone.jpg").c_str()), 0);
  // The tree puts a folder below s that the walk cannot list. d.jpg, directly in s, is still
  // delivered, but deep.jpg is not.
  const testing::DeepTree unlisted(folder_.Join("s"), "deep.jpg");
  const std::string missing = folder_.Join("unmounted");
  // The missing folder comes first on purpose: if its failure ended the loop, none of the other
  // three would be scanned.
  platform_->SetDirectories({{1, missing, std::nullopt},
                             {2, folder_.Join("q"), std::nullopt},
                             {3, folder_.Join("r"), std::nullopt},
                             {4, folder_.Join("s"), std::nullopt}});
  std::vector<std::string> seen;
  const auto scanned = platform_->ScanForNewItems(base::Context::Background(), base::Time(),
                                                  [&](const base::Context&, LocalMediaItem item) {
                                                    seen.push_back(item.Name);
                                                    return base::Ok();
                                                  });
  // The later folders are still scanned, and the scan reports the one it could not walk.
  EXPECT_THAT(seen, ElementsAre("b.jpg", "c.jpg", "d.jpg"));
  ASSERT_FALSE(scanned);
  // The walk error is kept aside and returned after the loop, so a failed result does not mean
  // that nothing was imported or that no last scan moved.
  EXPECT_EQ(scanned.error().Message(),
            "walk directory " + missing + ": lstat " + missing + ": no such file or directory");
  EXPECT_FALSE(Directory(0).LastScan);
  EXPECT_TRUE(Directory(1).LastScan);
  EXPECT_TRUE(Directory(2).LastScan);
  EXPECT_TRUE(recorded_.contains(3));
  // What the unlisted folder holds may read later: nothing below it is passed over for
  // good.
  EXPECT_FALSE(Directory(3).LastScan);
  EXPECT_FALSE(recorded_.contains(4));
  EXPECT_THAT(log_.Text(), HasSubstr("keeping the last scan of a directory with unlisted folders"));

  // Without the missing folder the scan succeeds and says what it passed over.
  platform_->SetDirectories(
      {{3, folder_.Join("r"), std::nullopt}, {4, folder_.Join("s"), std::nullopt}});
  const auto report =
      platform_->ScanForNewItems(base::Context::Background(), base::Time(),
                                 [](const base::Context&, LocalMediaItem) { return base::Ok(); });
  ASSERT_TRUE(report) << report.error().Message();
  // The sum over both directories: the dangling link in r as a skipped file and the folder in s as
  // an unlisted one. Both start again without a last scan, as SetDirectories was given none.
  EXPECT_EQ(report->skipped_entries, 2u);
}

TEST_F(FolderScanTest, RescanListsTheWholeFolderAndCommitsItsCursorLater) {
  folder_.Write("p/2019/a.jpg", "x");
  folder_.Write("p/b.MOV", "x");
  // A last scan in the future would hide both files from an incremental scan. The rescan must list
  // them all the same, because it walks from the epoch whatever the stored time is.
  const base::Time last = base::Time::FromCivil(2030, 1, 1, 0, 0, 0, 0, 0);
  platform_->SetDirectories({{7, folder_.Join("p"), last}});
  const base::Time before = base::Time::Now();
  ::platform::LocalMediaItems page;
  ASSERT_TRUE(page.ParseFromString(platform_->RescanFolder(folder_.Join("p")).value()));
  EXPECT_EQ(page.previous_cursor(), "");
  EXPECT_EQ(page.count(), 2);
  ASSERT_EQ(page.items_size(), 2);
  std::map<std::string, ::platform::LocalMediaItemData> items;
  for (const auto& item : page.items()) items[item.name()] = item;
  EXPECT_EQ(items["a.jpg"].uri(), folder_.Join("p/2019/a.jpg"));
  // The collection is the folder below the sync directory. b.MOV lies directly in p, so its empty
  // collection is not added to the list at all.
  EXPECT_THAT(items["a.jpg"].collections(), ElementsAre("2019"));
  EXPECT_EQ(items["a.jpg"].type(), ::platform::LOCAL_MEDIA_ITEM_TYPE_PHOTO);
  EXPECT_THAT(items["b.MOV"].collections(), ElementsAre());
  // The upper-case extension must still be recognized as a video.
  EXPECT_EQ(items["b.MOV"].type(), ::platform::LOCAL_MEDIA_ITEM_TYPE_VIDEO);
  EXPECT_FALSE(items["b.MOV"].timestamp().empty());
  const base::Time cursor = base::Time::ParseRFC3339(page.next_cursor()).value();
  // With the whole folder listed, the cursor is the start of this rescan, not the stored time from
  // 2030.
  EXPECT_GE(cursor, before);
  EXPECT_TRUE(page.next_cursor().ends_with("Z"));
  // The rescan moves nothing until its cursor is committed.
  EXPECT_EQ(Directory(0).LastScan, last);

  // The committed cursor differs from the page's, which shows that the commit applies whatever
  // time it is given, even one earlier than the stored last scan. The fraction .123 must survive
  // as 123,000,000 nanoseconds.
  ASSERT_TRUE(platform_->CommitFolderRescan(folder_.Join("p"), "2024-03-01T10:00:00.123Z"));
  EXPECT_EQ(Directory(0).LastScan, base::Time::FromCivil(2024, 3, 1, 10, 0, 0, 123'000'000, 0));
  EXPECT_EQ(recorded_.at(7), *Directory(0).LastScan);
}

TEST_F(FolderScanTest, ARescanPageLeavesOutANameThatIsNotUtf8AndKeepsTheRest) {
  folder_.Write("p/a.jpg", "x");
  // The byte e9 opens a three-byte sequence in UTF-8, but a dot follows it, so the name is
  // invalid. In the next file only the folder's name is invalid, which still rules the file out
  // because the page carries the full path.
  const std::string latin1 = folder_.Write("p/caf\xe9.jpg", "x");
  folder_.Write("p/\xff\xfe/b.jpg", "x");
  platform_->SetDirectories({{7, folder_.Join("p"), std::nullopt}});
  ::platform::LocalMediaItems page;
  ASSERT_TRUE(page.ParseFromString(platform_->RescanFolder(folder_.Join("p")).value()));
  ASSERT_EQ(page.items_size(), 1);
  // The count is taken after the filter, so it matches the items in the page and not the three
  // files found.
  EXPECT_EQ(page.count(), 1);
  EXPECT_EQ(page.items(0).name(), "a.jpg");
  EXPECT_THAT(log_.Text(), HasSubstr("level=ERROR msg=\"leaving out a file whose path is not "
                                     "UTF-8\" logger=desktop path=" +
                                     base::Quote(latin1)));
}

TEST_F(FolderScanTest, RescanAndCommitNameTheirFailures) {
  platform_->SetDirectories({{7, folder_.Join("p"), std::nullopt}});
  // Folders are matched by exact text, so even a trailing slash makes a configured folder unknown.
  for (const std::string& folder : {folder_.Join("p/"), folder_.Join("q")}) {
    EXPECT_EQ(platform_->RescanFolder(folder).error().Message(),
              "sync folder not found: " + folder);
  }
  // The folder p is configured but was never created, so the lookup succeeds and the walk is what
  // fails.
  EXPECT_EQ(platform_->RescanFolder(folder_.Join("p")).error().Message(),
            "rescan folder " + folder_.Join("p") + ": walk directory " + folder_.Join("p") +
                ": lstat " + folder_.Join("p") + ": no such file or directory");

  // The cursor is parsed before the folder is looked up, so with both wrong the error is about the
  // cursor. The next call has a valid cursor and gets to the lookup.
  EXPECT_THAT(platform_->CommitFolderRescan("/anywhere", "yesterday").error().Message(),
              HasSubstr("parse rescan cursor for /anywhere: "));
  EXPECT_EQ(platform_->CommitFolderRescan("/anywhere", "2024-03-01T10:00:00Z").error().Message(),
            "sync folder not found: /anywhere");
  fail_recorder_ = true;
  EXPECT_EQ(
      platform_->CommitFolderRescan(folder_.Join("p"), "2024-03-01T10:00:00Z").error().Message(),
      "set rescan cursor for " + folder_.Join("p") + ": database is locked");
  // The commit also calls the recorder first, so a time that could not be stored is not kept in
  // memory either.
  EXPECT_FALSE(Directory(0).LastScan);
}

TEST_F(FolderScanTest, ARescanThatCouldNotListAFolderCommitsTheOldLastScan) {
  folder_.Write("p/a.jpg", "x");
  ASSERT_EQ(symlink("nowhere", folder_.Join("p/gone.jpg").c_str()), 0);
  platform_->SetDirectories({{7, folder_.Join("p"), std::nullopt}});
  const base::Time before = base::Time::Now();
  ::platform::LocalMediaItems page;
  ASSERT_TRUE(page.ParseFromString(platform_->RescanFolder(folder_.Join("p")).value()));
  EXPECT_EQ(page.count(), 1);
  // The link was passed over, yet the cursor is still this rescan's start, since only unlisted
  // folders hold it back.
  EXPECT_GE(base::Time::ParseRFC3339(page.next_cursor()).value(), before)
      << "a dangling link holds nothing back";

  const testing::DeepTree unlisted(folder_.Join("p"), "deep.jpg");
  // Parsing clears the message first, so the count below is the second page's own and not added to
  // the first.
  ASSERT_TRUE(page.ParseFromString(platform_->RescanFolder(folder_.Join("p")).value()));
  EXPECT_EQ(page.count(), 1);
  // The directory has no last scan, so the cursor falls back to the epoch. Committing it makes the
  // next incremental scan look at the whole folder again, including what could not be listed now.
  EXPECT_EQ(page.next_cursor(), "1970-01-01T00:00:00Z");
}

}  // namespace
}  // namespace brendolax::platform
