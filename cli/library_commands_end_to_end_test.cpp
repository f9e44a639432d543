// The library commands run as processes against the fake: watched folders, single files, the
// trash, the maintenance tasks and a Takeout import.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/testing/end_to_end.h"
#include "core/base/testing/temp_folder.h"
#include "core/platform/testing/zip_fixture.h"
#include "core/sharing/testing/task_names.h"

namespace brendolax::cli {
namespace {

using testing::CliResult;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace fs = std::filesystem;

std::vector<std::string> Rows(const std::string& data_dir, const std::string& sql) {
  return testing::LibraryRows(data_dir, sql);
}

// One run and what it must print.
struct Expected {
  std::vector<std::string> args;
  int status;
  std::string out;  // a part of standard output; empty: anything
  std::string err;  // a part of standard error; empty: nothing at all
};

class EndToEndLibrary : public testing::EndToEndTest {
 protected:
  std::vector<std::string> Folders() const {
    return Rows(Dir(), "SELECT directory FROM sync_folder ORDER BY id");
  }
  std::string Setting(const std::string& key) const {
    const auto rows = Rows(Dir(), "SELECT value FROM settings WHERE key = '" + key + "'");
    return rows.empty() ? "" : rows.front();
  }
  void ExpectRuns(const std::vector<Expected>& runs) const {
    for (const Expected& e : runs) {
      SCOPED_TRACE(::testing::PrintToString(e.args));
      const CliResult result = Cli(e.args);
      EXPECT_EQ(result.status, e.status) << result.out << result.err;
      if (!e.out.empty()) {
        EXPECT_THAT(result.out, HasSubstr(e.out));
      }
      if (e.err.empty()) {
        EXPECT_THAT(result.err, IsEmpty());
      } else {
        EXPECT_THAT(result.err, HasSubstr(e.err));
      }
    }
  }
};

TEST_F(EndToEndLibrary, WatchedFoldersAreAddedAndRemovedByTheirExactPaths) {
  ASSERT_EQ(Login().status, 0);
  const std::string library = Dir() + "/library";
  const std::string file = folder_.Write("plain 100%s.txt", "not a folder");
  const std::string empty = folder_.Join("empty");
  const std::string full = folder_.Join("full");
  const std::string never = folder_.Join("never");
  fs::create_directories(empty);
  fs::create_directories(full);
  fs::create_directories(never);
  folder_.Write("full/a.jpg", "a");
  const std::string missing = folder_.Join("missing");

  ExpectRuns(
      {{{"add"}, 1, "", "❌ dir is required\n"},
       {{"add", "--dir", "relative/photos"}, 1, "", "❌ dir must be an absolute path\n"},
       {{"add", "--dir", missing},
        1,
        "",
        "❌ cannot access directory: stat " + missing + ": no such file or directory\n"},
       // Only its existence matters.
       {{"add", "--dir", file}, 0, "directory added successfully: " + file + "\n", ""},
       {{"rm"}, 1, "", "❌ dir is required\n"},
       // Not made absolute, and no row has that text.
       {{"rm", "--dir", "relative/photos"}, 0, "no directory registered as: relative/photos\n", ""},
       {{"rm", "--dir", file}, 0, "directory removed: " + file + "\n", ""},
       // An empty folder is a folder to watch like any other.
       {{"sync", "add-directory", empty},
        0,
        "Directory " + empty + " added successfully to scan\n",
        ""},
       // The missing path ends the command before the folder after it.
       {{"sync", "add-directory", full + "/", missing, never},
        1,
        "Directory " + full + " added successfully to scan\n",
        "❌ failed to access directory " + missing + ": stat " + missing +
            ": no such file or directory\n"},
       {{"sync", "add-directory", file}, 1, "", "❌ Path " + file + " is not a directory\n"},
       {{"sync", "add-directory", full}, 1, "", "❌ Failed to add directory " + full + ": "},
       {{"sync", "remove-directory", empty + "/./"},
        0,
        "Directory " + empty + " removed successfully from scan\n",
        ""},
       // A path never registered: said, and nothing changes.
       {{"sync", "remove-directory", never},
        0,
        "no directory registered as: " + never + "\n",
        ""}});
  EXPECT_THAT(Folders(), ElementsAre(library, full));
}

TEST_F(EndToEndLibrary, AddFileUploadsAPhotoAndRefusesAFileOfNoKindBeforeAddingIt) {
  ASSERT_EQ(Login().status, 0);
  // Backup on, so that the files' uploads start at once.
  ASSERT_EQ(Cli({"sync"}).status, 0);
  const std::string media = folder_.Join("media 100%s");
  fs::create_directories(media);
  ASSERT_NO_FATAL_FAILURE(testing::MakeMedia(media));
  const std::string notes = folder_.Write("media 100%s/notes.txt", "no medium");
  const std::string missing = media + "/missing.jpg";

  const CliResult added = Cli({"add-file", media + "/wide.jpg"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_THAT(added.out, HasSubstr("file added successfully: " + media + "/wide.jpg\n"));
  // Each state names the file, also before its import has stored the name.
  EXPECT_THAT(added.out, HasSubstr("🔄 processing: wide.jpg\n"));
  EXPECT_THAT(added.out, HasSubstr("⬆️ uploading: wide.jpg\n"));
  EXPECT_THAT(added.out, HasSubstr("⬆️ uploaded: wide.jpg\n"));
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 1");

  // The files before the refused one stay added, those after it are not reached, and nothing is
  // synchronised.
  const CliResult refused = Cli({"add-file", media + "/narrow.jpg", notes, media + "/clip.mp4"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("❌ unsupported file type: " + notes + "\n"));
  EXPECT_THAT(refused.out, HasSubstr("file added successfully: " + media + "/narrow.jpg\n"));
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 1");

  const CliResult unreadable = Cli({"add-file", missing});
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_THAT(unreadable.err,
              HasSubstr("❌ cannot access file: stat " + missing + ": no such file or directory\n"));
  EXPECT_THAT(Rows(Dir(), "SELECT local_reference FROM media ORDER BY id"),
              ElementsAre(media + "/wide.jpg", media + "/narrow.jpg"));

  // Without files the sync and the uploads still run, and take what waits.
  const CliResult nothing = Cli({"add-file"});
  EXPECT_EQ(nothing.status, 0) << nothing.err;
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 2");
}

// The user named the files to go up now: the stored backup mode does not hold them back, and each
// file that did not go up is named with why, in a run that fails or is incomplete.
TEST_F(EndToEndLibrary, AddFileUploadsWhateverTheBackupModeAndNamesEachFileThatDidNotGoUp) {
  ASSERT_EQ(Login().status, 0);
  // A new library backs up nothing by itself.
  ASSERT_NE(Setting("backupMode"), "all");
  const std::string media = folder_.Join("media");
  fs::create_directories(media);
  ASSERT_NO_FATAL_FAILURE(testing::MakeMedia(media));

  const CliResult added = Cli({"add-file", media + "/wide.jpg"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.err, "");
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 1");
  EXPECT_NE(Setting("backupMode"), "all");

  ASSERT_EQ(fake_.Ask("reply POST /api/v1/media 500"), "ok");
  const CliResult failed = Cli({"add-file", media + "/narrow.jpg"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_THAT(failed.err, ::testing::StartsWith("❌ failed to upload " + media + "/narrow.jpg: "));
  EXPECT_THAT(failed.err,
              ::testing::EndsWith("\n❌ add-file failed: none of the 1 media to upload went up\n"));

  // The photo that failed before is tried again beside the video, which goes up.
  const CliResult part = Cli({"add-file", media + "/narrow.jpg", media + "/clip.mp4"});
  EXPECT_EQ(part.status, 3) << part.out << part.err;
  EXPECT_THAT(part.err, ::testing::StartsWith("❌ failed to upload " + media + "/narrow.jpg: "));
  EXPECT_THAT(part.err, ::testing::EndsWith(
                            "\n❌ add-file incomplete: 1 of the 2 media to upload did not go up\n"));
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 2");
}

// A named file is judged by its content: a copy of another goes up as that medium, and a file the
// library did not take (video backup switched off) is named.
TEST_F(EndToEndLibrary, AddFileCountsACopyAsUpAndNamesAFileTheLibraryDidNotTake) {
  ASSERT_EQ(Login().status, 0);
  const std::string media = folder_.Join("media");
  fs::create_directories(media);
  ASSERT_NO_FATAL_FAILURE(testing::MakeMedia(media));
  fs::copy_file(media + "/wide.jpg", media + "/copy.jpg");

  const CliResult copies = Cli({"add-file", media + "/wide.jpg", media + "/copy.jpg"});
  EXPECT_EQ(copies.status, 0) << copies.err;
  EXPECT_EQ(copies.err, "");
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 1");

  Rows(Dir(), "INSERT OR REPLACE INTO settings (key, value) VALUES ('backupVideos', 'false')");
  const CliResult skipped = Cli({"add-file", media + "/clip.mp4", media + "/narrow.jpg"});
  EXPECT_EQ(skipped.status, 3);
  EXPECT_THAT(skipped.err, ::testing::StartsWith("❌ failed to upload " + media +
                                                 "/clip.mp4: it was not taken into the library\n"));
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 2");
}

TEST_F(EndToEndLibrary, TrashAllAndTrashEmptyCountWhatTheServiceHolds) {
  ASSERT_EQ(Login().status, 0);
  ASSERT_NO_FATAL_FAILURE(testing::MakeMedia(Dir() + "/library"));
  ASSERT_EQ(Cli({"sync"}).status, 0);
  ASSERT_EQ(fake_.Ask("confirmed"), "confirmed 3");
  ExpectRuns({{{"trash-empty"}, 0, "removed 0 items permanently\n", ""},
              {{"trash-all"}, 0, "put 3 items in trash\n", ""},
              {{"trash-empty"}, 0, "removed 3 items permanently\n", ""},
              {{"trash-empty"}, 0, "removed 0 items permanently\n", ""}});
}

TEST_F(EndToEndLibrary, TasksAreListedInOrderAndRunOnlyByTheirExactNamesWithoutALogin) {
  const CliResult listed = Cli({"tasks"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  std::string lines;
  for (const std::string& name : sharing::testing::kTaskNames) lines += name + "\n";
  EXPECT_THAT(listed.out, HasSubstr(lines));
  EXPECT_THAT(Cli({"tasks", "--quiet"}).out, Not(HasSubstr("Reset Local Cursor")));
  ExpectRuns({{{"tasks", "--task", "count 100"}, 1, "", "❌ invalid task name\n"},
              {{"tasks", "--task", "Count  100"}, 1, "", "❌ invalid task name\n"},
              {{"tasks", "--task", ""}, 0, "Reset Local Cursor\n", ""}});
}

TEST_F(EndToEndLibrary, EachTaskRunsByItsName) {
  ASSERT_EQ(Login().status, 0);
  // Every task but the one that counts for a hundred seconds. No indexer of things is built for
  // the desktop: that task runs and reports its failure.
  std::vector<Expected> runs;
  for (const std::string& name : sharing::testing::kTaskNames) {
    const bool fails = name == "Reindex Classification Labels";
    if (name != "Count 100") {
      runs.push_back(
          {{"tasks", "--task", name}, fails ? 1 : 0, "", fails ? "❌ indexer 3 not found\n" : ""});
    }
  }
  ExpectRuns(runs);

  // The two cursor resets empty what a sync left.
  Rows(Dir(),
       "INSERT OR REPLACE INTO settings (key, value) VALUES "
       "('localMediaCursor', '2026-01-02T03:04:05Z'), ('remoteMediaCursor', 'left by a sync')");
  ExpectRuns({{{"tasks", "--task", "Reset Local Cursor"}, 0, "", ""},
              {{"tasks", "--task", "Reset Remote Cursor"}, 0, "", ""}});
  EXPECT_EQ(Setting("localMediaCursor"), "");
  EXPECT_EQ(Setting("remoteMediaCursor"), "");
}

TEST_F(EndToEndLibrary, FetchThumbnailsNeedsARepresentationTheFacadeAccepts) {
  ASSERT_EQ(Login().status, 0);
  ExpectRuns({{{"fetch-thumbnails"}, 1, "", "❌ Please provide a representation\n"},
              {{"fetch-thumbnails", "large"}, 1, "", "❌ "},
              {{"fetch-thumbnails", "150sq"}, 0, "", ""}});
}

TEST_F(EndToEndLibrary, TakeoutImportsAnArchiveWithItsAlbumAndAUsageErrorChangesNothing) {
  ASSERT_EQ(Login().status, 0);
  ASSERT_EQ(Cli({"sync"}).status, 0);
  ASSERT_EQ(Setting("backupMode"), "all");

  const CliResult usage = Cli({"takeout", "a.zip", "b.zip"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.err, "❌ Please provide a path to the takeout archive\n");
  EXPECT_EQ(Setting("backupMode"), "all");

  const std::string photos = folder_.Join("photos");
  fs::create_directories(photos);
  ASSERT_NO_FATAL_FAILURE(testing::MakeMedia(photos));
  const std::string archive = folder_.Join("takeout-20240102T030405Z.zip");
  platform::testing::WriteZip(
      archive,
      {{"Takeout/Trip/metadata.json", R"({"title":"Trip","date":{"timestamp":"1600000000"}})"},
       {"Takeout/Trip/IMG_1.JPG", base::testing::ReadFile(photos + "/wide.jpg")},
       {"Takeout/Trip/IMG_1.JPG.json",
        R"({"title":"IMG_1.JPG","description":"Lake \"Zürich\"","people":[{"name":"Ada"}],)"
        R"("photoTakenTime":{"timestamp":"1600000000"},"favorited":true})"}});

  const CliResult imported = Cli({"takeout", archive});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_THAT(imported.out, HasSubstr("Starting import from takeout\n"));
  EXPECT_THAT(imported.out, HasSubstr("[1/1]"));
  EXPECT_THAT(imported.out, Not(HasSubstr("Error processing takeout")));
  // The progress lines are whole lines where the output is no terminal.
  EXPECT_THAT(imported.out, Not(HasSubstr("\r")));
  EXPECT_THAT(imported.out, HasSubstr("\nMatching files: 2/2 [2/2]\nImported "));
  EXPECT_THAT(imported.out, HasSubstr("\nImported 1 medium and 1 album: they wait for "
                                      "brendolax-cli sync to upload them\n"));
  EXPECT_THAT(imported.out, HasSubstr("Finished sync with brendolax-server ^°^\n"));
  EXPECT_EQ(Setting("backupMode"), "manual");
  EXPECT_THAT(Rows(Dir(), "SELECT name FROM collection"), ElementsAre("Trip"));
  EXPECT_THAT(Rows(Dir(),
                   "SELECT m.local_reference FROM media m JOIN collection_media cm ON "
                   "cm.media_id = m.id JOIN collection c ON c.id = cm.collection_id "
                   "WHERE c.name = 'Trip'"),
              ElementsAre(archive + "/Takeout/Trip/IMG_1.JPG"));
  // Its sidecar gives the medium its capture time and like.
  EXPECT_THAT(Rows(Dir(), "SELECT liked || ' ' || ts FROM media"),
              ElementsAre("1 2020-09-13 12:26:40+00:00"));
  // Not uploaded while the backup is off.
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 0");

  // Imported again, the album is there already and gets no twin.
  EXPECT_EQ(Cli({"takeout", archive}).status, 0);
  EXPECT_THAT(Rows(Dir(), "SELECT name FROM collection"), ElementsAre("Trip"));

  // A path that holds no archive is refused before anything is opened, switched or synchronised.
  ASSERT_EQ(Cli({"sync"}).status, 0);
  const std::string notes = folder_.Write("notes.zip", "not a takeout");
  for (const std::string& wrong : {folder_.Join("none"), notes, photos}) {
    SCOPED_TRACE(wrong);
    const CliResult refused = Cli({"takeout", wrong});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_THAT(refused.err, ::testing::StartsWith(wrong == notes || wrong == photos
                                                       ? "❌ no takeout archive at " + wrong
                                                       : "❌ cannot read the takeout " + wrong));
    EXPECT_EQ(Setting("backupMode"), "all");
  }
}

}  // namespace
}  // namespace brendolax::cli
