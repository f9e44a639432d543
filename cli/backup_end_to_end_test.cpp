// What a backup run does with the user's files against the fake, run as processes: where the
// library's references lead, which watched folders count, a library the start-up check refuses,
// and how runs that failed in part or as a whole end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/testing/end_to_end.h"
#include "core/base/testing/temp_folder.h"
#include "core/platform/testing/zip_fixture.h"

namespace brendolax::cli {
namespace {

using base::testing::ReadFile;
using testing::CliResult;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing::LibraryRows;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

namespace fs = std::filesystem;

class EndToEndBackup : public testing::EndToEndTest {
 protected:
  std::vector<std::string> References() const {
    return LibraryRows(Dir(), "SELECT local_reference FROM media");
  }
  // Imported media wait for the user's word: this gives it.
  void QueueEverything() const { LibraryRows(Dir(), "UPDATE media SET state = -5"); }
};

// A path given relative to the working folder is stored absolute: a later run from elsewhere still
// finds the archive and the file.
TEST_F(EndToEndBackup, RelativePathsAreStoredAbsoluteAndFoundFromAnotherWorkingFolder) {
  ASSERT_EQ(Login().status, 0);
  const std::string exports = folder_.Join("exports");
  fs::create_directories(exports);
  ASSERT_NO_FATAL_FAILURE(testing::MakeMedia(exports));
  const std::string archive = exports + "/takeout-20240102T030405Z.zip";
  platform::testing::WriteZip(archive, {{"Takeout/IMG_1.JPG", ReadFile(exports + "/wide.jpg")}});

  ASSERT_EQ(CliIn(folder_.path(), {"takeout", "exports"}).status, 0);
  ASSERT_EQ(CliIn(exports, {"add-file", "./narrow.jpg"}).status, 0);
  EXPECT_THAT(References(),
              UnorderedElementsAre(archive + "/Takeout/IMG_1.JPG", exports + "/narrow.jpg"));

  QueueEverything();
  const CliResult synced = CliIn("/", {"sync"});
  EXPECT_EQ(synced.status, 0) << synced.out << synced.err;
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 2");
  EXPECT_EQ(References().size(), 2u);
}

// "cache" or a line break in the watched folder's own path says nothing; below it, folders named
// like caches are passed over, and the run says which.
TEST_F(EndToEndBackup, AWatchedFolderWhosePathHoldsCacheIsBackedUpBelowItsCachesAreSaid) {
  ASSERT_EQ(Login().status, 0);
  const std::string watched = folder_.Join("no-cache-here/Cachemire trip\nday 2");
  fs::create_directories(watched);
  ASSERT_NO_FATAL_FAILURE(testing::MakeMedia(watched));
  folder_.Write("no-cache-here/Cachemire trip\nday 2/GPUCache/copy.jpg", "a cached copy");

  ASSERT_EQ(Cli({"sync", "add-directory", watched}).status, 0);
  const CliResult synced = Cli({"sync"});
  EXPECT_EQ(synced.status, 0) << synced.err;
  EXPECT_THAT(synced.out,
              HasSubstr("Skipped folder named like a cache: " + watched + "/GPUCache\n"));
  // The fake reads its questions by lines: the folder with a line break cannot be named to it.
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 3");
  EXPECT_EQ(LibraryRows(Dir(), "SELECT COUNT(*) FROM media WHERE local_reference LIKE '%cache%'"),
            std::vector<std::string>{"3"});
}

TEST_F(EndToEndBackup, ALibraryTheStartUpCheckRefusesIsLeftAsItIsAndTheCommandSaysWhy) {
  ASSERT_EQ(Login().status, 0);
  ASSERT_NO_FATAL_FAILURE(testing::MakeMedia(Dir() + "/library"));
  LibraryRows(Dir(), "UPDATE dbolve_migrations SET hash = 'x' WHERE id = 3");
  const std::string all_settings = "SELECT key || '=' || value FROM settings ORDER BY key";
  const std::vector<std::string> settings = LibraryRows(Dir(), all_settings);

  const CliResult refused = Cli({"sync"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("❌ refusing to open the library: failed to migrate local "
                                     "database " +
                                     Dir() + "/data.sqlite: "));
  EXPECT_THAT(refused.err, HasSubstr("hash"));
  EXPECT_THAT(refused.out, Not(HasSubstr("Starting sync")));
  EXPECT_EQ(LibraryRows(Dir(), "SELECT COUNT(*) FROM media"), std::vector<std::string>{"0"});
  EXPECT_EQ(LibraryRows(Dir(), all_settings), settings);
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 0");
}

// A 409 says that the service holds the photo already, not which of its media it is: the photo
// stays in the library and the run says so, while the video goes up. A run in part failed prints
// what failed, with the count, and ends with its own status.
TEST_F(EndToEndBackup, PhotosTheServiceSaysItHoldsStayAndArePrintedAsFailed) {
  ASSERT_EQ(Login().status, 0);
  const std::string library = Dir() + "/library";
  ASSERT_NO_FATAL_FAILURE(testing::MakeMedia(library));
  ASSERT_EQ(fake_.Ask("reply POST /api/v1/media 409"), "ok");

  const CliResult synced = Cli({"sync"});
  EXPECT_EQ(synced.status, 3) << synced.err;
  for (const std::string photo : {"wide.jpg", "narrow.jpg"}) {
    EXPECT_THAT(synced.err, HasSubstr("❌ failed to upload " + library + "/" + photo +
                                      ": failed to create media for "));
  }
  EXPECT_THAT(synced.err, HasSubstr(": the service already holds this medium\n"));
  EXPECT_THAT(synced.err,
              EndsWith("\n❌ sync incomplete: 2 of the 3 media to upload did not go up\n"));
  EXPECT_THAT(LibraryRows(Dir(), "SELECT local_reference FROM media WHERE state = -5"),
              UnorderedElementsAre(library + "/wide.jpg", library + "/narrow.jpg"));
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 1");
}

TEST_F(EndToEndBackup, ASyncWhoseEveryUploadFailedEndsWithASummaryAndAFailingStatus) {
  ASSERT_EQ(Login().status, 0);
  const std::string library = Dir() + "/library";
  ASSERT_NO_FATAL_FAILURE(testing::MakeMedia(library));
  ASSERT_EQ(fake_.Ask("reply POST /api/v1/media 503"), "ok");
  ASSERT_EQ(fake_.Ask("reply POST /api/v1/media/video 503"), "ok");

  const CliResult synced = Cli({"sync"});
  EXPECT_EQ(synced.status, 1);
  EXPECT_THAT(synced.out, HasSubstr("Finished sync with brendolax-server ^°^\n"));
  EXPECT_THAT(synced.err, HasSubstr("❌ failed to upload " + library + "/clip.mp4: "));
  EXPECT_THAT(synced.err, EndsWith("\n❌ sync failed: none of the 3 media to upload went up\n"));
  EXPECT_EQ(References().size(), 3u);
}

// A damaged album file costs that album's name; a member name longer than a file name may be is
// staged under one that fits, and goes up.
TEST_F(EndToEndBackup, ATakeoutWithADamagedAlbumAndALongMemberNameImportsAndUploadsEverything) {
  ASSERT_EQ(Login().status, 0);
  const std::string photos = folder_.Join("photos");
  fs::create_directories(photos);
  ASSERT_NO_FATAL_FAILURE(testing::MakeMedia(photos));
  const std::string archive = folder_.Join("takeout-20240102T030405Z.zip");
  const std::string long_name = std::string(300, 'n') + ".jpg";
  platform::testing::WriteZip(
      archive, {{"Takeout/Trip/metadata.json", R"({"title":)"},
                {"Takeout/Trip/IMG_1.JPG", ReadFile(photos + "/wide.jpg")},
                {"Takeout/Trip/IMG_1.JPG.json", R"({"photoTakenTime":{"timestamp":"1600000000"}})"},
                {"Takeout/Beach/metadata.json", R"({"title":"Beach"})"},
                {"Takeout/Beach/" + long_name, ReadFile(photos + "/narrow.jpg")}});

  const CliResult imported = Cli({"takeout", archive});
  EXPECT_EQ(imported.status, 3) << imported.err;
  EXPECT_EQ(imported.err, "❌ not imported in full: " + archive +
                              "/Takeout/Trip/metadata.json\n"
                              "❌ takeout incomplete: 1 entry not imported in full\n");
  EXPECT_EQ(LibraryRows(Dir(), "SELECT name FROM collection"), std::vector<std::string>{"Beach"});
  EXPECT_THAT(References(), UnorderedElementsAre(archive + "/Takeout/Trip/IMG_1.JPG",
                                                 archive + "/Takeout/Beach/" + long_name));

  QueueEverything();
  const CliResult synced = Cli({"sync"});
  EXPECT_EQ(synced.status, 0) << synced.err;
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 2");
  EXPECT_EQ(fake_.Ask("originals " + photos), "opened 2 of 3");
}

// A service that takes the uploads' requests and never answers them ends the sync after a few
// time-outs, not one per medium, and the command says so.
TEST_F(EndToEndBackup, ASyncThatTheServiceStoppedAnsweringSaysSoAndFails) {
  ASSERT_EQ(Login().status, 0);
  ASSERT_NO_FATAL_FAILURE(testing::MakeMedia(Dir() + "/library"));
  ASSERT_EQ(fake_.Ask("hold-next POST /api/v1/media dropped 9"), "ok");
  ASSERT_EQ(fake_.Ask("hold-next POST /api/v1/media/video dropped 9"), "ok");

  const CliResult synced = Cli({"sync"});
  EXPECT_EQ(synced.status, 1);
  EXPECT_THAT(synced.err, HasSubstr("❌ sync with the service failed: service not answering"));
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 0");
}

}  // namespace
}  // namespace brendolax::cli
