/*
 * Runs GoogleTakeout over zip archives written into a temporary folder and checks what reaches a
 * fake importer, along with the errors returned and the text logged. The path under test goes from
 * the walk that finds archives, through grouping entries by base name and pairing media with their
 * JSON sidecars, to handing over albums and then media. One importer and one log serve a whole
 * test, so a test that runs the import twice sees the records of both runs unless it clears them.
 * The importer's hooks let a test step in between the scan and the first medium.
 */
#include "core/takeout/google_takeout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/platform/testing/deflated_zip.h"
#include "core/platform/testing/zip_fixture.h"
#include "core/takeout/testing/fake_importer.h"

namespace brendolax::takeout {
namespace {

using platform::testing::ZipEntry;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The lower-case prefix and extension matter: the first test shows that "Takeout-" and ".ZIP" are
// both passed over.
constexpr std::string_view kArchive = "takeout-20240102T030405Z.zip";
// An album's date is a string of Unix seconds; 1600000000 is 2020-09-13T12:26:40Z. The title, not
// the folder name, is what media get as their album.
constexpr std::string_view kTripAlbum = R"({"title":"Trip","date":{"timestamp":"1600000000"}})";
constexpr std::string_view kTakenSidecar = R"({"photoTakenTime":{"timestamp":"1600000000"}})";

// Members are built in the order declared, so takeout_ must stay last: its constructor is given
// the context, the logger and the importer above it.
class GoogleTakeoutTest : public ::testing::Test {
 protected:
  // Writes an archive at `relative` inside the test's folder and gives its
  // path.
  std::string Archive(const std::string& relative, const std::vector<ZipEntry>& entries) {
    const std::string path = folder_.Join(relative);
    // Lets `relative` name folders that do not exist yet, such as "a/takeout-….zip"; folders
    // already there are left as they are.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    platform::testing::WriteZip(path, entries);
    return path;
  }

  // The importer records scan and matching reports in one list, so the scan's are picked out by
  // their first word. The list grows over repeated runs, which lets a test tell whether a later
  // run scanned again.
  std::vector<std::string> ScannedArchives() const {
    std::vector<std::string> texts;
    for (const testing::Progress& p : importer_.progress) {
      if (p.text.starts_with("Scanning")) texts.push_back(p.text);
    }
    return texts;
  }

  base::testing::TempFolder folder_;
  base::LogCapture log_;
  testing::FakeImporter importer_;
  // Cancellable so that a test can end the run from inside an importer call.
  base::CancellableContext ctx_ = base::WithCancel(base::Context::Background());
  GoogleTakeout takeout_{ctx_.ctx, log_.logger(), importer_};
};

TEST_F(GoogleTakeoutTest, FindsArchivesInNameOrderAndOnlyRegularFiles) {
  // Written before the archive in "a" although it is expected after it, so the order checked below
  // cannot come from the order of creation.
  Archive("b/takeout-20240101T000000Z.zip", {{"Takeout/b.jpg", "b"}});
  Archive("a/takeout-20240102T030405Z-2.zip", {{"Takeout/a.jpg", "a"}});
  // A folder named like an archive is walked into, not opened.
  Archive("takeout-20240103T000000Z.zip/takeout-20240104T000000Z.zip", {{"Takeout/c.jpg", "c"}});
  // This name is wrong only in the case of its prefix and the next only in the case of its
  // extension. Neither counts towards the three archives expected.
  Archive("Takeout-20240105T000000Z.zip", {{"Takeout/d.jpg", "d"}});
  Archive("takeout-20240105T000000Z.ZIP", {{"Takeout/e.jpg", "e"}});
  // Nor is a link to a folder, which the walk does not enter.
  std::filesystem::create_directory_symlink(folder_.Join("a"),
                                            folder_.Join("takeout-20240106T000000Z.zip"));

  ASSERT_TRUE(takeout_.ProcessTakeout(folder_.path()));
  // The order is that of the paths, not of the dates in the names: "a/" comes before "b/", though
  // its archive bears the later date. The first report already says 3, so the archives are counted
  // before the first one is reported.
  EXPECT_THAT(ScannedArchives(),
              ElementsAre("Scanning ZIP file 1/3: takeout-20240102T030405Z-2.zip",
                          "Scanning ZIP file 2/3: takeout-20240101T000000Z.zip",
                          "Scanning ZIP file 3/3: takeout-20240104T000000Z.zip"));
  EXPECT_THAT(importer_.Names(), ElementsAre("a.jpg", "b.jpg", "c.jpg"));
}

// A path to a file limits the import to that file: the sibling "-1" archive also bears a fitting
// name but is not read.
TEST_F(GoogleTakeoutTest, ScansOneArchiveWhenThePathNamesIt) {
  const std::string one = Archive("a/takeout-20240102T030405Z.zip", {{"Takeout/a.jpg", "a"}});
  Archive("a/takeout-20240102T030405Z-1.zip", {{"Takeout/b.jpg", "b"}});
  ASSERT_TRUE(takeout_.ProcessTakeout(one));
  EXPECT_THAT(importer_.Names(), ElementsAre("a.jpg"));
  // A local reference is the archive's path, a slash and the entry's name.
  EXPECT_EQ(importer_.imported[0].item.LocalReference, one + "/Takeout/a.jpg");
}

// The error of the walk comes back as it is, without the "failed to process matches" prefix that
// errors from the later stage carry.
TEST_F(GoogleTakeoutTest, AMissingPathIsTheWalksError) {
  const std::string missing = folder_.Join("none");
  const base::Result<> result = takeout_.ProcessTakeout(missing);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(), "lstat " + missing + ": no such file or directory");
}

// Covers a whole run over one archive: one medium with a sidecar, one without, and entries that
// must not be imported.
TEST_F(GoogleTakeoutTest, HandsOverAlbumsThenMatchedThenUnmatchedMedia) {
  const std::string archive = Archive(
      std::string(kArchive),
      {{"Takeout/", ""},
       {"Takeout/Trip/metadata.json", std::string(kTripAlbum)},
       {"Takeout/Trip/IMG_1.JPG", "one"},
       {"Takeout/Trip/IMG_1.JPG.json",
        R"({"photoTakenTime":{"timestamp":"1600000000"},"favorited":true,"description":"Lake"})"},
       {"Takeout/Photos/VID_4.MP4", "four"},
       {"Takeout/Photos/notes.txt", "text"},
       {"Takeout/Photos/.hidden.jpg", "hidden"},
       {"Takeout/Photos/IMG_5.JSON", "{}"}});

  ASSERT_TRUE(takeout_.ProcessTakeout(folder_.path()));
  EXPECT_THAT(importer_.calls, ElementsAre("TotalImportTakeout", "ImportCollectionsFromTakeout",
                                           "ImportTakeout", "ImportTakeout"));
  // Counts match groups, not media: VID_4.MP4 has no sidecar and is left out of the total, yet it
  // is still imported, as the second ImportTakeout call shows.
  EXPECT_THAT(importer_.totals, ElementsAre(1));
  EXPECT_THAT(importer_.album_lists,
              ElementsAre(ElementsAre(AlbumInfo{"Trip", base::Time::FromUnix(1600000000)})));

  ASSERT_EQ(importer_.imported.size(), 2u);
  const testing::ImportedMedium& matched = importer_.imported[0];
  EXPECT_EQ(matched.item.LocalReference, archive + "/Takeout/Trip/IMG_1.JPG");
  EXPECT_EQ(matched.item.Name, "IMG_1.JPG");
  // Type 0 is the JPG here; the MP4 below gets type 1.
  EXPECT_EQ(matched.item.Type, 0);
  EXPECT_TRUE(matched.item.Liked);
  ASSERT_TRUE(matched.metadata);
  EXPECT_EQ(matched.metadata->timestamp, base::Time::FromUnix(1600000000));
  EXPECT_EQ(matched.metadata->description, "Lake");
  EXPECT_THAT(matched.albums, ElementsAre("Trip"));
  // The count starts at 1 and runs on from matched to unmatched media, so VID_4.MP4 gets 2.
  EXPECT_EQ(matched.counter, 1);

  const testing::ImportedMedium& unmatched = importer_.imported[1];
  EXPECT_EQ(unmatched.item.LocalReference, archive + "/Takeout/Photos/VID_4.MP4");
  EXPECT_EQ(unmatched.item.Type, 1);
  EXPECT_EQ(unmatched.metadata, std::nullopt);
  EXPECT_THAT(unmatched.albums, IsEmpty());
  EXPECT_EQ(unmatched.counter, 2);

  const std::string log = log_.Text();
  // An upper-case ".JSON" is not taken for a sidecar; it is listed as unsupported beside the text
  // file.
  EXPECT_THAT(log, HasSubstr("Unsupported: [" + archive + "/Takeout/Photos/notes.txt " + archive +
                             "/Takeout/Photos/IMG_5.JSON]"));
  // Hidden, unsupported and album entries count as base names, folders do not.
  EXPECT_THAT(log, HasSubstr("msg=\"Processing matches...\" \"distinct base filenames\"=6"));
  EXPECT_THAT(log, HasSubstr("Skipping hidden file"));
  // The matching's last report says that it visited every group.
  ASSERT_FALSE(importer_.progress.empty());
  EXPECT_EQ(importer_.progress.back().text, "Matching files: 6/6");
  EXPECT_EQ(importer_.progress.back().done, 6);
  EXPECT_EQ(importer_.progress.back().total, 6);
}

// These media have no sidecar that matches by base name within their own folder, so pairing
// depends on the later step over the sorted sidecars. For instance, IMG_2-edited.JPG must find
// IMG_2.JPG.json, and IMG_3(1).JPG must find IMG_3.JPG(1).json, where the copy number sits after
// the extension.
TEST_F(GoogleTakeoutTest, PairsAcrossBaseNamesThroughTheSortedSidecars) {
  Archive(std::string(kArchive), {{"Takeout/Trip/metadata.json", std::string(kTripAlbum)},
                                  {"Takeout/Trip/IMG_2.JPG.json", std::string(kTakenSidecar)},
                                  {"Takeout/Photos/IMG_2-edited.JPG", "edited"},
                                  {"Takeout/Photos/IMG_3(1).JPG", "copy"},
                                  {"Takeout/Photos/IMG_3.JPG(1).json", std::string(kTakenSidecar)},
                                  // One base name, but in two folders: paired by last elements.
                                  {"Takeout/A/IMG_6.JPG", "six"},
                                  {"Takeout/Trip/IMG_6.JPG.json", std::string(kTakenSidecar)},
                                  // Sorts after every sidecar.
                                  {"Takeout/Photos/zz.json", std::string(kTakenSidecar)},
                                  {"Takeout/Photos/zz_1.JPG", "last"},
                                  {"Takeout/Photos/lonely.JPG", "none"}});

  ASSERT_TRUE(takeout_.ProcessTakeout(folder_.path()));
  for (const std::string name : {"IMG_2-edited.JPG", "IMG_3(1).JPG", "IMG_6.JPG", "zz_1.JPG"}) {
    const testing::ImportedMedium* medium = importer_.Find(name);
    // Stops before the pointer is used if the medium never arrived; the name is printed because
    // the loop runs the same checks on four media.
    ASSERT_NE(medium, nullptr) << name;
    EXPECT_TRUE(medium->metadata) << name;
  }
  // A medium paired in the sorted list is of the album of its sidecar's folder.
  EXPECT_THAT(importer_.Find("IMG_2-edited.JPG")->albums, ElementsAre("Trip"));
  // The medium lies in folder A and only its sidecar lies in Trip, so the album can come only from
  // the sidecar's side.
  EXPECT_THAT(importer_.Find("IMG_6.JPG")->albums, ElementsAre("Trip"));
  // The sidecar of this one lies in Photos, which has no metadata.json and so is no album.
  EXPECT_THAT(importer_.Find("IMG_3(1).JPG")->albums, IsEmpty());
  EXPECT_EQ(importer_.Find("lonely.JPG")->metadata, std::nullopt);
  // Pairs found through the sorted sidecars count as groups like any other: four media are paired,
  // and lonely.JPG is not counted.
  EXPECT_THAT(importer_.totals, ElementsAre(4));
}

// Copies are folded by content: both IMG_1.JPG entries hold "same bytes", so one medium arrives,
// in the albums of both folders.
TEST_F(GoogleTakeoutTest, FoldsIdenticalCopiesIntoOneMediumOfAllTheirAlbums) {
  Archive(std::string(kArchive), {{"Takeout/Trip/metadata.json", std::string(kTripAlbum)},
                                  {"Takeout/Beach/metadata.json", R"({"title":"Beach"})"},
                                  {"Takeout/Trip/IMG_1.JPG", "same bytes"},
                                  {"Takeout/Trip/IMG_1.JPG.json", std::string(kTakenSidecar)},
                                  // A name listed twice is one entry, not a copy of itself.
                                  {"Takeout/Photos/IMG_9.JPG", "nine"},
                                  {"Takeout/Photos/IMG_9.JPG", "nine"}});
  // The copy sits in a second archive: groups span archives.
  Archive("takeout-20240103T000000Z.zip",
          {{"Takeout/Beach/IMG_1.JPG", "same bytes"},
           {"Takeout/Beach/metadata.json", R"({"title":"Beach"})"}});

  ASSERT_TRUE(takeout_.ProcessTakeout(folder_.path()));
  EXPECT_THAT(importer_.Names(), ElementsAre("IMG_1.JPG", "IMG_9.JPG"));
  // Each album appears once, although the Beach album file is present in both archives.
  EXPECT_THAT(importer_.imported[0].albums, ElementsAre("Trip", "Beach"));
  // The copy kept is the one from the archive scanned first, which also has the sidecar beside it.
  EXPECT_THAT(importer_.imported[0].item.LocalReference, HasSubstr("Trip/IMG_1.JPG"));
}

// However the kept copy is paired with a sidecar (by the sorted sidecars) or left
// without one, it is in the albums of all its copies.
TEST_F(GoogleTakeoutTest, AFoldedMediumIsInTheAlbumsOfAllItsCopiesWhicheverStepPairsIt) {
  // The edited copies have base name IMG_7-edited while the sidecar has IMG_7, so they are paired
  // only after folding. IMG_8.JPG has no sidecar in either folder and goes through the unmatched
  // step.
  Archive(std::string(kArchive), {{"Takeout/Trip/metadata.json", std::string(kTripAlbum)},
                                  {"Takeout/Beach/metadata.json", R"({"title":"Beach"})"},
                                  {"Takeout/Trip/IMG_7-edited.JPG", "seven"},
                                  {"Takeout/Beach/IMG_7-edited.JPG", "seven"},
                                  {"Takeout/Trip/IMG_7.JPG.json", std::string(kTakenSidecar)},
                                  {"Takeout/Trip/IMG_8.JPG", "eight"},
                                  {"Takeout/Beach/IMG_8.JPG", "eight"}});

  ASSERT_TRUE(takeout_.ProcessTakeout(folder_.path()));
  EXPECT_THAT(importer_.Names(), ElementsAre("IMG_7-edited.JPG", "IMG_8.JPG"));
  EXPECT_TRUE(importer_.Find("IMG_7-edited.JPG")->metadata);
  EXPECT_THAT(importer_.Find("IMG_7-edited.JPG")->albums, ElementsAre("Trip", "Beach"));
  EXPECT_EQ(importer_.Find("IMG_8.JPG")->metadata, std::nullopt);
  EXPECT_THAT(importer_.Find("IMG_8.JPG")->albums, ElementsAre("Trip", "Beach"));
}

// IMG_2's sidecar is JSON cut short and yields no record. IMG_3's parses but has an empty
// timestamp, so what could be read is kept. The run still succeeds, and IMG_4 after them gets its
// full record.
TEST_F(GoogleTakeoutTest, ABrokenSidecarCostsOnlyItsOwnMetadata) {
  const std::string archive = Archive(
      std::string(kArchive),
      {{"Takeout/IMG_1.JPG", "1"},
       {"Takeout/IMG_1.JPG.json", std::string(kTakenSidecar)},
       {"Takeout/IMG_2.JPG", "2"},
       {"Takeout/IMG_2.JPG.json", "{\"photoTakenTime\":"},
       {"Takeout/IMG_3.JPG", "3"},
       {"Takeout/IMG_3.JPG.json", R"({"photoTakenTime":{"timestamp":""},"favorited":true})"},
       {"Takeout/IMG_4.JPG", "4"},
       {"Takeout/IMG_4.JPG.json", std::string(kTakenSidecar)}});

  ASSERT_TRUE(takeout_.ProcessTakeout(folder_.path()));
  EXPECT_THAT(importer_.Names(), ElementsAre("IMG_1.JPG", "IMG_2.JPG", "IMG_3.JPG", "IMG_4.JPG"));
  EXPECT_EQ(importer_.Find("IMG_2.JPG")->metadata, std::nullopt);
  ASSERT_TRUE(importer_.Find("IMG_3.JPG")->metadata);
  // The date that could not be read is left at the zero time, while the liked flag from the same
  // sidecar still arrives.
  EXPECT_TRUE(importer_.Find("IMG_3.JPG")->metadata->timestamp.IsZero());
  EXPECT_TRUE(importer_.Find("IMG_3.JPG")->item.Liked);
  EXPECT_EQ(importer_.Find("IMG_4.JPG")->metadata->timestamp, base::Time::FromUnix(1600000000));
  // A sidecar read only in part is reported too, by the path of the sidecar and not of its medium.
  EXPECT_THAT(importer_.failed, ElementsAre(archive + "/Takeout/IMG_2.JPG.json",
                                            archive + "/Takeout/IMG_3.JPG.json"));
}

// A failed run leaves its matches in takeout_, and the next call with the same path goes on from
// them without scanning again.
TEST_F(GoogleTakeoutTest, ResumesWithTheGroupsNotYetImported) {
  const std::string archive =
      Archive(std::string(kArchive), {{"Takeout/Trip/metadata.json", std::string(kTripAlbum)},
                                      {"Takeout/IMG_1.JPG", "1"},
                                      {"Takeout/IMG_1.JPG.json", std::string(kTakenSidecar)},
                                      {"Takeout/IMG_2.JPG", "2"},
                                      {"Takeout/IMG_2.JPG.json", std::string(kTakenSidecar)},
                                      {"Takeout/IMG_3.JPG", "3"},
                                      {"Takeout/IMG_3.JPG.json", std::string(kTakenSidecar)},
                                      {"Takeout/VID.MP4", "v"}});
  // Refuses the medium on its first attempt only, so the second run can get past it.
  importer_.refuse_once.insert(archive + "/Takeout/IMG_3.JPG");

  base::Result<> first = takeout_.ProcessTakeout(folder_.path());
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().Message(),
            "failed to process matches: failed to process matched media IMG_3: "
            "medium refused");
  // A refused group is reported by its base name, unlike a sidecar, which is reported by its full
  // path.
  EXPECT_THAT(importer_.failed, ElementsAre("IMG_3"));
  EXPECT_THAT(importer_.Names(), ElementsAre("IMG_1.JPG", "IMG_2.JPG"));

  // Only the calls are cleared, so the check on them sees the second run alone. The progress list
  // is kept: its single scan report covers both runs.
  importer_.calls.clear();
  ASSERT_TRUE(takeout_.ProcessTakeout(folder_.path()));
  EXPECT_THAT(ScannedArchives(), ElementsAre("Scanning ZIP file 1/1: " + std::string(kArchive)));
  EXPECT_THAT(importer_.calls, ElementsAre("TotalImportTakeout", "ImportCollectionsFromTakeout",
                                           "ImportTakeout", "ImportTakeout"));
  // The resumed run announces the full three groups again, though only IMG_3 is left, and hands
  // the albums over a second time.
  EXPECT_THAT(importer_.totals, ElementsAre(3, 3));
  EXPECT_EQ(importer_.album_lists.size(), 2u);
  EXPECT_THAT(importer_.Names(), ElementsAre("IMG_1.JPG", "IMG_2.JPG", "IMG_3.JPG", "VID.MP4"));
  // The count goes on from the failed run: the refused medium took number 3.
  EXPECT_EQ(importer_.imported[2].counter, 4);
  // IMG_1 and IMG_2 took 1 and 2, the refusal 3 and the retry 4, which leaves 5 for the video.
  EXPECT_EQ(importer_.imported[3].counter, 5);

  // After a successful run the same path is scanned again.
  ASSERT_TRUE(takeout_.ProcessTakeout(folder_.path()));
  // Two scans over three runs: the first and this one.
  EXPECT_EQ(ScannedArchives().size(), 2u);
  // The count has begun anew: three matched media, then the video as number 4.
  EXPECT_EQ(importer_.imported.back().counter, 4);
}

TEST_F(GoogleTakeoutTest, AnEndedContextStopsTheRunWithoutReportingAFailure) {
  Archive(std::string(kArchive),
          {{"Takeout/IMG_1.JPG", "1"}, {"Takeout/IMG_1.JPG.json", std::string(kTakenSidecar)}});
  // The total is announced after the scan and before the first medium, so the context ends just as
  // the media are about to be handed over.
  importer_.on_total = [this] { ctx_.cancel(); };
  base::Result<> result = takeout_.ProcessTakeout(folder_.path());
  ASSERT_FALSE(result);
  // The cause can still be recognised under the two layers of text wrapped around it, so a caller
  // can tell a cancelled run from a failed one.
  EXPECT_TRUE(result.error().Is(base::ErrCanceled()));
  EXPECT_EQ(result.error().Message(),
            "failed to process matches: failed to process matched media IMG_1: "
            "context canceled");
  EXPECT_THAT(importer_.failed, IsEmpty());
  EXPECT_THAT(importer_.imported, IsEmpty());

  // The context stays ended, so another call stops at the same medium and imports nothing.
  result = takeout_.ProcessTakeout(folder_.path());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(),
            "failed to process matches: failed to process matched media IMG_1: "
            "context canceled");
}

// An album file and a sidecar without a medium make no group. The total of 0 is still announced,
// but the albums are not handed over, so no empty collection would come of them.
TEST_F(GoogleTakeoutTest, AnArchiveWithoutMediaImportsNothing) {
  Archive(std::string(kArchive), {{"Takeout/Trip/metadata.json", std::string(kTripAlbum)},
                                  {"Takeout/Trip/IMG_1.JPG.json", std::string(kTakenSidecar)}});
  ASSERT_TRUE(takeout_.ProcessTakeout(folder_.path()));
  EXPECT_THAT(importer_.calls, ElementsAre("TotalImportTakeout"));
  EXPECT_THAT(importer_.totals, ElementsAre(0));
  EXPECT_THAT(log_.Text(), HasSubstr("No media files to import"));
}

TEST_F(GoogleTakeoutTest, TakesOnlyEntriesWithSafeNames) {
  // The archive lies in a folder named like one; references still lead to it.
  const std::string archive = Archive("backup.zip/" + std::string(kArchive),
                                      {{"../evil.jpg", "x"},
                                       {"/abs.jpg", "x"},
                                       {"Takeout//double.jpg", "x"},
                                       {"Takeout/back\\slash.jpg", "x"},
                                       {"Takeout/\xff.jpg", "x"},
                                       {"Takeout/ok.jpg", "ok"},
                                       {"Takeout/ok.jpg.json", R"({"favorited":true})"}});
  ASSERT_TRUE(takeout_.ProcessTakeout(folder_.path()));
  EXPECT_THAT(importer_.Names(), ElementsAre("ok.jpg"));
  EXPECT_EQ(importer_.imported[0].item.LocalReference, archive + "/Takeout/ok.jpg");
  // The flag is set only in the sidecar, so it shows that the sidecar was read from the inner
  // archive, although ".zip/" occurs twice in its full path.
  EXPECT_TRUE(importer_.imported[0].item.Liked);
  // Skipped entries appear in the log only; they are not reported to the importer as failures.
  EXPECT_THAT(importer_.failed, IsEmpty());
  EXPECT_THAT(log_.Text(),
              HasSubstr("msg=\"Skipping entry with an unsafe name\" file=../evil.jpg"));
}

TEST_F(GoogleTakeoutTest, RefusesMetadataThatInflatesBeyondTheLimit) {
  // One byte over the limit: with the limit of 8388608 bytes named in the log message below, this
  // is 8388609 spaces.
  const std::string bomb(kMaxMetadataBytes + 1, ' ');
  const std::string archive = folder_.Join(std::string(kArchive));
  // Deflated, a run of equal bytes takes little room in the archive, so the limit has to act on
  // the inflated size.
  platform::testing::WriteDeflatedZip(
      archive, {{"Takeout/IMG_1.JPG", "1"}, {"Takeout/IMG_1.JPG.json", bomb}});
  ASSERT_TRUE(takeout_.ProcessTakeout(folder_.path()));
  // The medium arrives all the same, only without a record. Unlike [], at() throws on an empty
  // list instead of reading past its end.
  EXPECT_EQ(importer_.imported.at(0).metadata, std::nullopt);
  EXPECT_THAT(importer_.failed, ElementsAre(archive + "/Takeout/IMG_1.JPG.json"));

  // An album file costs only its album's name.
  platform::testing::WriteDeflatedZip(archive, {{"Takeout/Trip/metadata.json", bomb},
                                                {"Takeout/Trip/IMG_2.JPG", "2"},
                                                {"Takeout/Beach/metadata.json", "{\"title\":"},
                                                {"Takeout/Beach/IMG_3.JPG", "3"}});
  // A new GoogleTakeout with the same importer: its list of media still holds IMG_1.JPG from the
  // first half, so the media below are looked up by name.
  GoogleTakeout fresh(ctx_.ctx, log_.logger(), importer_);
  importer_.failed.clear();
  ASSERT_TRUE(fresh.ProcessTakeout(folder_.path()));
  EXPECT_THAT(importer_.Find("IMG_2.JPG")->albums, IsEmpty());
  EXPECT_THAT(importer_.Find("IMG_3.JPG")->albums, IsEmpty());
  // Both album files fail, one for its size and one for its broken JSON, and both are reported by
  // full path while their media are imported without an album.
  EXPECT_THAT(importer_.failed, ElementsAre(archive + "/Takeout/Trip/metadata.json",
                                            archive + "/Takeout/Beach/metadata.json"));
  EXPECT_THAT(log_.Text(), HasSubstr("failed to get album info from json "
                                     "Takeout/Trip/metadata.json: Takeout/Trip/metadata.json "
                                     "inflates to more than 8388608 bytes"));
}

// Relies on a removed file staying readable through a handle that is already open. If the sidecars
// were read through a new opening, both would fail and be reported.
TEST_F(GoogleTakeoutTest, ReadsEveryArchiveThroughOneOpeningPerRun) {
  const std::string archive =
      Archive(std::string(kArchive), {{"Takeout/IMG_1.JPG", "1"},
                                      {"Takeout/IMG_1.JPG.json", std::string(kTakenSidecar)},
                                      {"Takeout/IMG_2.JPG", "2"},
                                      {"Takeout/IMG_2.JPG.json", std::string(kTakenSidecar)}});
  // Gone from its folder between the scan and the reading of the sidecars.
  importer_.on_total = [&] { std::filesystem::remove(archive); };
  ASSERT_TRUE(takeout_.ProcessTakeout(folder_.path()));
  EXPECT_THAT(importer_.failed, IsEmpty());
  ASSERT_EQ(importer_.imported.size(), 2u);
  // The last medium still has its record, so the one opening lasts through the whole run and not
  // just for the first sidecar.
  EXPECT_TRUE(importer_.imported[1].metadata);
}

}  // namespace
}  // namespace brendolax::takeout
