/*
 * Runs the walk and the single listing on real files in a temporary folder, a fresh one for each
 * test. Walk collects what the visitor is told into a Visits value; a test that needs a failing
 * visitor or the status pointer calls WalkDirectory itself. Lists are compared with ElementsAre,
 * so a right set of paths in the wrong order fails too.
 */
#include "core/platform/directory_walk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/base/testing/temp_folder.h"
#include "core/platform/testing/deep_tree.h"

namespace brendolax::platform {
namespace {

using ::testing::ElementsAre;

// Both lists keep the order of the callbacks; a failure is stored as its path, ": " and the
// error's message.
struct Visits {
  std::vector<std::string> files;
  std::vector<std::string> failures;
};

// A walk that ends with an error gives that error alone, and the visits gathered so far are
// dropped. Entries that merely failed on the way leave the result a success and show up in
// `failures`.
base::Result<Visits> Walk(const std::string& root) {
  Visits visits;
  BX_TRY(WalkDirectory(root, {.file =
                                  [&](const std::string& path, const struct statx*) {
                                    visits.files.push_back(path);
                                    return base::Ok();
                                  },
                              .failed =
                                  [&](const std::string& path, const base::Error& error) {
                                    visits.failures.push_back(path + ": " + error.Message());
                                  }}));
  return visits;
}

TEST(WalkDirectory, VisitsDepthFirstInByteOrderWithoutFollowingLinks) {
  base::testing::TempFolder folder;
  // The names are picked to tell orders apart: "B" (0x42) sorts before "a" (0x61), and the name
  // starting with byte 0xC3 comes after every ASCII one, which holds only for unsigned bytes.
  // Names are compared directory by directory: "a" precedes "a.jpg", so a's files come first,
  // while comparing whole paths would put "a.jpg" ahead, '.' (0x2E) being below '/' (0x2F).
  for (const char* name : {"b.jpg", "a/z.jpg", "a/A.jpg", "B", "\xC3\xA9.jpg", "a.jpg", "c/.d/e"}) {
    folder.Write(name, "");
  }
  // Were this link followed, the two files in "a" would be visited a second time below "link".
  ASSERT_EQ(symlink(folder.Join("a").c_str(), folder.Join("link").c_str()), 0);
  // The target does not exist, so a visit shows that the walk never needed to resolve it.
  ASSERT_EQ(symlink("nowhere", folder.Join("dangling.jpg").c_str()), 0);
  const std::string& r = folder.path();
  EXPECT_THAT(Walk(r)->files,
              ElementsAre(r + "/B", r + "/a/A.jpg", r + "/a/z.jpg", r + "/a.jpg", r + "/b.jpg",
                          r + "/c/.d/e", r + "/dangling.jpg", r + "/link", r + "/\xC3\xA9.jpg"));
  // A root that is a link is visited like a file.
  EXPECT_THAT(Walk(r + "/link")->files, ElementsAre(r + "/link"));
  // A root given with a trailing slash must not yield a doubled one in the joined paths.
  EXPECT_THAT(Walk(r + "/a/")->files, ElementsAre(r + "/a/A.jpg", r + "/a/z.jpg"));
}

TEST(WalkDirectory, AnEntryThatCannotBeListedIsReportedAndPassedOver) {
  base::testing::TempFolder folder;
  folder.Write("a.jpg", "");
  folder.Write("z.jpg", "");
  const testing::DeepTree deep(folder.path(), "deep.jpg");
  // Taking value() relies on the walk succeeding as a whole although one entry below the root
  // fails.
  const Visits visits = Walk(folder.path()).value();
  EXPECT_THAT(visits.files, ElementsAre(folder.Join("a.jpg"), folder.Join("z.jpg")));
  // The path stands twice: once put in front by Walk, once inside the message, which names the
  // failed call and its operand.
  EXPECT_THAT(visits.failures, ElementsAre(deep.unreachable() + ": open " + deep.unreachable() +
                                           ": file name too long"));
}

TEST(WalkDirectory, ARootThatCannotBeExaminedOrAVisitorErrorEndsTheWalk) {
  base::testing::TempFolder folder;
  const std::string missing = folder.Join("missing");
  const auto walked = Walk(missing);
  ASSERT_FALSE(walked);
  // The message names lstat, not open: the root is examined before anything is listed.
  EXPECT_EQ(walked.error().Message(), "lstat " + missing + ": no such file or directory");

  folder.Write("a.jpg", "");
  folder.Write("b.jpg", "");
  std::vector<std::string> seen;
  const base::Result<> stopped = WalkDirectory(
      folder.path(), {.file = [&](const std::string& path, const struct statx*) -> base::Result<> {
                        seen.push_back(path);
                        return base::Error("stop");
                      },
                      .failed = [](const std::string&, const base::Error&) {}});
  EXPECT_EQ(stopped.error().Message(), "stop");
  // b.jpg is missing because the error returned for a.jpg ended the walk before its turn.
  EXPECT_THAT(seen, ElementsAre(folder.Join("a.jpg")));
}

TEST(ListDirectory, GivesTheEntriesInByteOrderAndTellsDirectoriesFromTheRest) {
  base::testing::TempFolder folder;
  folder.Write("b", "");
  folder.Write("a/x", "");
  // The link points to a directory, yet it must be told apart from "a" by its own type.
  ASSERT_EQ(symlink(folder.Join("a").c_str(), folder.Join("c").c_str()), 0);
  const std::vector<DirectoryEntry> entries = ListDirectory(folder.path()).value();
  // Three entries, since "a/x" lies a level deeper and a listing does not descend. The assertion
  // also guards the indexing below.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a");
  EXPECT_TRUE(entries[0].is_directory);
  EXPECT_EQ(entries[1].name, "b");
  EXPECT_FALSE(entries[1].is_directory);
  EXPECT_EQ(entries[2].name, "c");
  EXPECT_FALSE(entries[2].is_directory);
  // Even as the listed path itself a link to a directory is refused, and so is a plain file.
  EXPECT_FALSE(ListDirectory(folder.Join("c")));
  EXPECT_FALSE(ListDirectory(folder.Join("b")));
}

TEST(ListDirectory, ReadsTheOwnStatusOfTheEntriesAskedForWhileListing) {
  base::testing::TempFolder folder;
  folder.Write("file.jpg", "12345");
  folder.Write("skipped.jpg", "");
  folder.Write("sub/inner.jpg", "");
  ASSERT_EQ(symlink("file.jpg", folder.Join("link.jpg").c_str()), 0);
  std::vector<std::string> asked;
  const std::vector<DirectoryEntry> entries =
      ListDirectory(folder.path(), [&](const std::string& path) {
        // Recorded before the answer is given, so `asked` also holds the entry that is then turned
        // down.
        asked.push_back(path);
        return !path.ends_with("skipped.jpg");
      }).value();
  // Directories are never examined; the others by their whole path.
  EXPECT_THAT(asked, ElementsAre(folder.Join("file.jpg"), folder.Join("link.jpg"),
                                 folder.Join("skipped.jpg")));
  ASSERT_EQ(entries.size(), 4u);
  ASSERT_TRUE(entries[0].status);
  EXPECT_TRUE(S_ISREG(entries[0].status->stx_mode));
  // The five bytes written above, "12345".
  EXPECT_EQ(entries[0].status->stx_size, 5u);
  ASSERT_TRUE(entries[1].status);
  EXPECT_TRUE(S_ISLNK(entries[1].status->stx_mode)) << "the link's own status";
  // Two different reasons for no status: skipped.jpg was refused by the callback, and "sub" is a
  // directory.
  EXPECT_FALSE(entries[2].status);
  EXPECT_FALSE(entries[3].status);

  // The walk hands each file its status, asked for below the root too; a root that is a
  // file itself has none.
  std::vector<std::string> visits;
  const WalkVisitor visitor{
      .file = [&](const std::string& path, const struct statx* status) -> base::Result<> {
        // Cuts off the folder's path but keeps the slash, and marks the files that came with a
        // status.
        visits.push_back(path.substr(folder.path().size()) + (status ? " examined" : ""));
        return base::Ok();
      },
      .failed = [](const std::string&, const base::Error&) {},
      .examine = [](const std::string& path) { return !path.ends_with("skipped.jpg"); }};
  ASSERT_TRUE(WalkDirectory(folder.path(), visitor));
  ASSERT_TRUE(WalkDirectory(folder.Join("file.jpg"), visitor));
  // The list spans both walks: the first four visits come from the folder, the last from the walk
  // rooted at file.jpg.
  EXPECT_THAT(visits, ElementsAre("/file.jpg examined", "/link.jpg examined", "/skipped.jpg",
                                  "/sub/inner.jpg examined", "/file.jpg"));
}

}  // namespace
}  // namespace brendolax::platform
