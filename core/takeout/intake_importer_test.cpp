/*
 * Checks IntakeImporter against a fake library and a string stream in place of the terminal. The
 * fake records what it is handed and can be told to fail, which shows both what is passed on and
 * how errors come back. Progress is compared byte for byte, control characters included.
 */
#include "core/takeout/intake_importer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "core/takeout/testing/fake_intake.h"

namespace brendolax::takeout {
namespace {

using ::testing::ElementsAre;

class IntakeImporterTest : public ::testing::Test {
 protected:
  testing::FakeIntake intake_;
  std::ostringstream out_;
  // One fake stands in for both the media intake and the collections, so it is passed twice.
  IntakeImporter importer_{intake_, intake_, out_, /*terminal=*/true};
};

TEST_F(IntakeImporterTest, FilesEachMediumUnderAFreshContext) {
  platform::LocalMediaItem item;
  item.LocalReference = "/t/takeout-20240102T030405Z.zip/Takeout/v.mp4";
  item.Type = 1;
  item.DateAdded = "2020-09-13T12:26:40Z";
  item.Liked = true;
  api::MediaMetaData record;
  record.description = "Lake";
  ASSERT_TRUE(importer_.ImportTakeout(record, item, {"Trip"}, 7));

  ASSERT_EQ(intake_.media.size(), 1u);
  const testing::AddedMedium& added = intake_.media[0];
  EXPECT_EQ(added.local_reference, item.LocalReference);
  EXPECT_EQ(added.date_time, "2020-09-13T12:26:40Z");
  EXPECT_EQ(added.media_type, 1);
  EXPECT_THAT(added.collections, ElementsAre("Trip"));
  EXPECT_EQ(added.metadata, record);
  EXPECT_TRUE(added.liked);
  EXPECT_TRUE(added.context_was_active);

  // The fake records the refused medium as well, which is why media[1] can be checked after the
  // error.
  intake_.fail_media = base::Error("disk full");
  const base::Result<> refused = importer_.ImportTakeout(std::nullopt, item, {}, 8);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "disk full");
  EXPECT_EQ(intake_.media[1].metadata, std::nullopt);
}

TEST_F(IntakeImporterTest, CreatesTheAlbumsAsCollections) {
  const base::Time created = base::Time::FromUnix(1600000000);
  ASSERT_TRUE(importer_.ImportCollectionsFromTakeout({{"Trip", created}, {"Beach", {}}}));
  EXPECT_THAT(intake_.collection_calls,
              ElementsAre(ElementsAre(LocalCollectionInfo{"Trip", created},
                                      LocalCollectionInfo{"Beach", {}})));
  intake_.fail_collections = base::Error("failed to insert new collections: locked");
  // Even an empty list is passed on to the collections; otherwise their error would not show here.
  EXPECT_FALSE(importer_.ImportCollectionsFromTakeout({}));
}

TEST_F(IntakeImporterTest, KeepsOneProgressLineOnTheTerminalAndEndsIt) {
  // Of 26 reports four are written: 0, 10, 20 and the total, 25.
  for (int done = 0; done <= 25; ++done) importer_.SetTakeoutProgress(done, 25, "Matching");
  EXPECT_EQ(out_.str(),
            "\rMatching [0/25]\x1b[K\rMatching [10/25]\x1b[K\rMatching "
            "[20/25]\x1b[K\rMatching [25/25]\x1b[K");
  out_.str("");
  importer_.SetTakeoutProgress(7, 7, "Scanning");
  importer_.FailedImport("IMG_1");
  importer_.TotalImportTakeout(3);
  importer_.EndProgress();
  // The first call ended the line, so this one writes nothing and the output holds a single line
  // break.
  importer_.EndProgress();
  EXPECT_EQ(out_.str(), "\rScanning [7/7]\x1b[K\n");
}

TEST_F(IntakeImporterTest, WritesAWholeLinePerReportWhereTheOutputIsNoTerminal) {
  IntakeImporter piped(intake_, intake_, out_, /*terminal=*/false);
  for (int done = 0; done <= 12; ++done) piped.SetTakeoutProgress(done, 12, "Matching");
  // Writes nothing, since without a terminal no line is left open.
  piped.EndProgress();
  EXPECT_EQ(out_.str(), "Matching [0/12]\nMatching [10/12]\nMatching [12/12]\n");
}

TEST_F(IntakeImporterTest, CountsWhatTheLibraryTook) {
  platform::LocalMediaItem item;
  item.LocalReference = "/t/a.jpg";
  ASSERT_TRUE(importer_.ImportTakeout(std::nullopt, item, {}, 1));
  intake_.fail_media = base::Error("disk full");
  ASSERT_FALSE(importer_.ImportTakeout(std::nullopt, item, {}, 2));
  ASSERT_TRUE(importer_.ImportCollectionsFromTakeout({{"Trip", {}}, {"Beach", {}}}));
  // Two media were offered and one was refused, so the count stays at 1.
  EXPECT_EQ(importer_.imported(), 1);
  EXPECT_EQ(importer_.albums(), 2);
}

}  // namespace
}  // namespace brendolax::takeout
