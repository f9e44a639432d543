/*
 * Runs the folder walk over real files, links, pipes and unreadable entries in a temporary folder,
 * and checks the items, the counters and the logged text. A test lays out its tree through
 * folder_, scans it with Walk or Names, and may then read log_ to see why an entry was left out.
 * The whole scan runs, pairing included, so the fixture installs a fake identifier probe first.
 * Tests that use relative folder names change the process's working directory and put it back.
 */
#include "core/platform/desktop/folder_walk.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/platform/testing/deep_tree.h"
#include "core/platform/testing/fake_tools.h"
#include "core/platform/testing/live_photo_fixtures.h"
#include "core/utils/time/file_times.h"

namespace brendolax::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// Files written by a test have a status-change time far later than this, so the default `since`
// lets them all through.
const base::Time kEpoch = base::Time::FromUnix(0);

// Sets a file's modification (and access) time; its status-change time becomes now.
void SetModified(const std::string& path, base::Time t) {
  // The first entry is the access time and the second the modification time. The status-change
  // time cannot be set this way, so a file given an old date still counts as changed now.
  const struct timespec times[2] = {{t.Unix(), t.Nanosecond()}, {t.Unix(), t.Nanosecond()}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class FolderWalkTest : public ::testing::Test {
 protected:
  // Pairing reads content identifiers for names such as "IMG_1.JPG" once a photo and a video share
  // a stem, so the probe must be in place before a walk.
  FolderWalkTest() { testing::InstallIdentifierProbe(tools_); }

  base::Result<FolderWalk> Walk(const std::string& folder, base::Time since = kEpoch) {
    return ScanSupportedFilesWithPaginationAndSort(log_.logger(), folder, since);
  }
  // Keeps the order of the items, so a caller can check it with ElementsAre or leave it open with
  // UnorderedElementsAre.
  std::vector<std::string> Names(const std::string& folder, base::Time since = kEpoch) {
    std::vector<std::string> names;
    const FolderWalk walk = Walk(folder, since).value();
    for (const LocalMediaItem& item : walk.items) {
      names.push_back(item.Name);
    }
    return names;
  }

  testing::FakeTools tools_;
  base::testing::TempFolder folder_;
  base::LogCapture log_;
};

TEST_F(FolderWalkTest, ListsTheSupportedFilesThatAreNeitherHiddenNorCached) {
  // "a.jpeg.bak" fails on its last extension, and ".jpg" counts as hidden because its name begins
  // with a dot. The dot rule covers file names only, so "c.jpg" inside ".thumbs" is listed.
  for (const char* name :
       {"p/IMG_1.JPG", "p/clip.MOV", "p/a.jpeg.bak", "p/notes.txt", "p/._IMG_1.jpg", "p/$~temp.jpg",
        "p/.jpg", "p/Library/Caches/Photos/a.jpg", "p/cachedimages/b.jpg", "p/.thumbs/c.jpg",
        "p/2019/Summer trip/d.png", "p/line\nbreak.jpg"}) {
    folder_.Write(name, "x");
  }
  // The type comes from the link's own name: "linked.heic" counts as a photo although its target
  // is a text file, as that target is a regular file inside the folder.
  ASSERT_EQ(symlink("notes.txt", folder_.Join("p/linked.heic").c_str()), 0);
  const std::string p = folder_.Join("p");
  EXPECT_THAT(Names(p), UnorderedElementsAre("IMG_1.JPG", "clip.MOV", "c.jpg", "d.png",
                                             "linked.heic", "line\nbreak.jpg"));
  const std::string log = log_.Text();
  EXPECT_THAT(log, HasSubstr("msg=\"skipping " + p + "/a.jpeg.bak\""));
  EXPECT_THAT(
      log, HasSubstr("msg=\"skipping a folder named like a cache\" path=" + p + "/Library/Caches"));
  EXPECT_THAT(log, HasSubstr("msg=\"skipping hidden file " + p + "/$~temp.jpg\""));
  EXPECT_THAT(
      log, HasSubstr("msg=\"Scanning media source in " + p + "\" lastScan=1970-01-01T00:00:00Z"));

  const FolderWalk walk = Walk(p).value();
  for (const LocalMediaItem& item : walk.items) {
    // A collection is made of the folder names below the watched one, joined by "|||". A file
    // directly in the watched folder has an empty one, and ".thumbs" loses its dot.
    const std::string collection = item.Name == "c.jpg"   ? "thumbs"
                                   : item.Name == "d.png" ? "2019|||Summer trip"
                                                          : "";
    EXPECT_EQ(item.Collection, collection) << item.Name;
    EXPECT_EQ(item.Type, item.Name == "clip.MOV" ? 1 : 0) << item.Name;
    // Regular files are dated from the status read with the listing, and links through OldestTime,
    // so this also checks that both ways agree.
    EXPECT_EQ(item.DateAdded, utils::OldestTime(item.LocalReference).value().UTC().FormatRFC3339());
    // The walk leaves Size unset.
    EXPECT_EQ(item.Size, 0);
  }
}

TEST_F(FolderWalkTest, ListsRegularFilesAndLinksThatStayInsideTheFolder) {
  folder_.Write("p/sub/a.jpg", "x");
  const std::string secret = folder_.Write("elsewhere/secret.jpg", "x");
  // The pipe has a supported extension, so only the check for a regular file keeps it out.
  ASSERT_EQ(mkfifo(folder_.Join("p/pipe.jpg").c_str(), 0600), 0);
  ASSERT_EQ(symlink("sub/a.jpg", folder_.Join("p/inside.jpg").c_str()), 0);
  // The target leaves "p" and comes back into it. Links are judged by their resolved path, so this
  // one is listed.
  ASSERT_EQ(symlink("../p/sub/a.jpg", folder_.Join("p/around.jpg").c_str()), 0);
  ASSERT_EQ(symlink(secret.c_str(), folder_.Join("p/outside.jpg").c_str()), 0);
  // Resolved from "p/sub", two steps up lead out of the watched folder.
  ASSERT_EQ(symlink("../../elsewhere/secret.jpg", folder_.Join("p/sub/up.jpg").c_str()), 0);
  // The target is inside the folder but is a directory. If the link were followed, "a.jpg" would
  // be listed twice.
  ASSERT_EQ(symlink("sub", folder_.Join("p/folder.jpg").c_str()), 0);
  const std::string p = folder_.Join("p");
  EXPECT_THAT(Names(p), UnorderedElementsAre("a.jpg", "inside.jpg", "around.jpg"));
  EXPECT_EQ(Walk(p)->skipped_files, 0u) << "left out on purpose, not unreadable";
  const std::string log = log_.Text();
  EXPECT_THAT(
      log, HasSubstr("msg=\"skipping a file that is not a regular one\" path=" + p + "/pipe.jpg"));
  EXPECT_THAT(log, HasSubstr("msg=\"skipping a link that leads outside the watched folder\" "
                             "path=" +
                             p + "/outside.jpg"));
}

// Caches are looked for below the watched folder, by the names of its folders: the
// watched folder's own path may hold anything, and what is skipped is said.
TEST_F(FolderWalkTest, OnlyFoldersBelowTheWatchedOneAreTakenForCachesByTheirNames) {
  // Three of these paths hold "cache" above the watched folder or in its own name, in differing
  // case, and must still be scanned.
  for (const char* watched : {"home/cachet/Pictures", "Pictures/Cachemire trip", "no-cache-here",
                              "line\nbreak", "Cache"}) {
    SCOPED_TRACE(watched);
    const std::string folder = folder_.Join(watched);
    // "sub/mycache.jpg" is listed because the cache rule looks at folder names, not file names.
    for (const char* name : {"a.jpg", "sub/b.jpg", "sub/mycache.jpg", "Library/Caches/c.jpg",
                             "GPUCache/d.jpg", "sub/thumbcache/e.jpg"}) {
      folder_.Write(std::string(watched) + "/" + name, "x");
    }
    const FolderWalk walk = Walk(folder).value();
    std::vector<std::string> names;
    for (const LocalMediaItem& item : walk.items) names.push_back(item.Name);
    EXPECT_THAT(names, UnorderedElementsAre("a.jpg", "b.jpg", "mycache.jpg"));
    // "Library" is entered, as its own name does not match; the folder reported is the one that
    // does.
    EXPECT_THAT(walk.skipped_cache_folders,
                UnorderedElementsAre(folder + "/GPUCache", folder + "/Library/Caches",
                                     folder + "/sub/thumbcache"));
  }
}

// A watched folder that is itself a link is not followed: the walk succeeds with no items.
TEST_F(FolderWalkTest, AFolderThatIsALinkListsNothing) {
  folder_.Write("p/a.jpg", "x");
  ASSERT_EQ(symlink(folder_.Join("p").c_str(), folder_.Join("link").c_str()), 0);
  EXPECT_TRUE(Names(folder_.Join("link")).empty());
  // A relative folder name still gives absolute, cleaned references.
  const std::filesystem::path working = std::filesystem::current_path();
  // The walk resolves "./p/" against the working directory, which the whole process shares, so it
  // is put back right after the walk.
  std::filesystem::current_path(folder_.path());
  const base::Result<FolderWalk> relative = Walk("./p/");
  std::filesystem::current_path(working);
  EXPECT_EQ(relative->items.at(0).LocalReference, folder_.Join("p/a.jpg"));
}

TEST_F(FolderWalkTest, EverySpellingOfTheFolderGivesTheSameReferencesAndCollections) {
  for (const char* name : {"p/a.jpg", "p/sub/b.jpg", "p/sub/deeper/c.jpg", "p/z.jpg"}) {
    folder_.Write(name, "x");
  }
  const std::string p = folder_.Join("p");
  const std::filesystem::path working = std::filesystem::current_path();
  std::filesystem::current_path(folder_.path());
  // The walk cuts the folder's spelling off each path by its length and puts the rest behind the
  // cleaned absolute folder, so trailing slashes and dot elements must not shift the cut.
  for (const std::string& spelling : {p, p + "/", p + "//", p + "/.", p + "/../p", std::string("p"),
                                      std::string("./p/"), std::string("p/sub/..")}) {
    std::vector<std::string> seen;
    const FolderWalk walk = Walk(spelling).value();
    for (const LocalMediaItem& item : walk.items) {
      // The first "|" divides reference from collection: "c.jpg|sub|||deeper" means the collection
      // "sub|||deeper".
      seen.push_back(item.LocalReference + "|" + item.Collection);
    }
    // A file of the folder after one of a folder below it still has the folder's own
    // collection.
    EXPECT_THAT(seen, UnorderedElementsAre(p + "/a.jpg|", p + "/sub/b.jpg|sub",
                                           p + "/sub/deeper/c.jpg|sub|||deeper", p + "/z.jpg|"))
        << spelling;
  }
  std::filesystem::current_path(working);
}

TEST_F(FolderWalkTest, ListsWhatChangedAfterSinceInTheOrderOfItsDateText) {
  const std::string whole = folder_.Write("p/whole.jpg", "x");
  const std::string half = folder_.Write("p/half.jpg", "x");
  // DateAdded uses the earliest time of a file, so dates set in the past show up there, while
  // `since` is compared with the latest.
  SetModified(whole, base::Time::FromCivil(2024, 3, 1, 12, 0, 5, 0, 0));
  SetModified(half, base::Time::FromCivil(2024, 3, 1, 12, 0, 5, 500'000'000, 0));
  // "…05.5Z" sorts before "…05Z": the texts are compared, not the times.
  EXPECT_THAT(Names(folder_.Join("p")), ElementsAre("half.jpg", "whole.jpg"));
  EXPECT_EQ(Walk(folder_.Join("p"))->items[0].DateAdded, "2024-03-01T12:00:05.5Z");

  // A modification time set back does not hide a file whose status changed after since.
  const base::Time latest = utils::MostRecentUpdate(half).value();
  // Both modification times lie in 2024, before this `since`; the status change made by
  // SetModified brings the files in.
  EXPECT_THAT(Names(folder_.Join("p"), base::Time::FromCivil(2025, 1, 1, 0, 0, 0, 0, 0)),
              ElementsAre("half.jpg", "whole.jpg"));
  // A file updated exactly at since is not listed again.
  const base::Time whole_latest = utils::MostRecentUpdate(whole).value();
  // With the later of the two update times as `since`, neither file is strictly newer. One
  // nanosecond less lets in at least the file that has that time.
  const base::Time later = latest > whole_latest ? latest : whole_latest;
  EXPECT_TRUE(Names(folder_.Join("p"), later).empty());
  EXPECT_FALSE(Names(folder_.Join("p"), later.Add(base::nanoseconds(-1))).empty());
}

TEST_F(FolderWalkTest, AnEntryThatCannotBeReadIsLoggedAndPassedOver) {
  const std::string p = folder_.Join("p");
  folder_.Write("p/a.jpg", "x");
  folder_.Write("p/z.jpg", "x");
  ASSERT_EQ(symlink("nowhere", folder_.Join("p/gone.jpg").c_str()), 0);
  // Holds a folder whose path is too long to open, which gives the one unlisted folder counted
  // below.
  const testing::DeepTree deep(p, "deep.jpg");
  const FolderWalk walk = Walk(p).value();
  EXPECT_EQ(walk.skipped_files, 1u);
  EXPECT_EQ(walk.unlisted_folders, 1u);
  // The two readable photos remain, so neither failure ended the walk.
  ASSERT_EQ(walk.items.size(), 2u);
  const std::string log = log_.Text();
  // Each layer puts its context before the error: the logger message names the watched folder, and
  // the error names the step, the file and the system's reason.
  EXPECT_THAT(log, HasSubstr("level=ERROR msg=\"failed to walk directory " + p +
                             "\" err=\"read media modification time " + p + "/gone.jpg: stat " + p +
                             "/gone.jpg: no such file or directory\""));
  EXPECT_THAT(log, HasSubstr("err=\"open " + deep.unreachable() + ": file name too long\""));

  const std::string missing = folder_.Join("missing");
  // Failing on the watched folder itself fails the scan, unlike a folder below it. The error is
  // both returned and logged.
  const auto failed = Walk(missing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(),
            "walk directory " + missing + ": lstat " + missing + ": no such file or directory");
  EXPECT_THAT(log_.Text(), HasSubstr("msg=\"failed to walk directory " + missing + "\""));
}

TEST_F(FolderWalkTest, PairsTheHalvesOfALivePhoto) {
  // The photo and the video carry the identifier "A", so they become one item of type 2.
  // "IMG_0002.HEIC" has no video and stays a plain photo, type 0.
  folder_.Write("p/IMG_0001.HEIC", testing::LivePhoto("A"));
  folder_.Write("p/IMG_0001.MOV", "A");
  folder_.Write("p/IMG_0002.HEIC", testing::LivePhoto("B"));
  const FolderWalk walk = Walk(folder_.Join("p")).value();
  std::vector<std::string> summary;
  for (const LocalMediaItem& item : walk.items) {
    summary.push_back(item.Name + ":" + std::to_string(item.Type));
  }
  EXPECT_THAT(summary, UnorderedElementsAre("IMG_0001.HEIC:2", "IMG_0002.HEIC:0"));
}

}  // namespace
}  // namespace brendolax::platform
