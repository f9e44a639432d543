// The import of waiting media: hashes and duplicates, albums, dimensions and
// capture metadata, and the state by backup mode, on real files.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/crypto/hash.h"
#include "core/exec/cmd.h"
#include "core/platform/resize/testing/image_fixtures.h"
#include "core/platform/testing/media_fixtures.h"
#include "core/upload/testing/upload_fixture.h"

namespace brendolax::upload {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const base::Context kCtx;

// Tests write a real file into the watched folder, queue a row for it with AddWaiting, run the
// import, then check both the medium it returned and the row read back from the library, since the
// two can differ.
class ImportTest : public ::testing::Test {
 protected:
  // A JPEG in the watched folder (below `album` when given).
  std::string Photo(const std::string& name, const std::string& album = "", int width = 40,
                    int height = 30) {
    // The subfolder's name becomes the album that the import files the photo into: a photo under
    // "Holiday A" ends up in the album "Holiday A".
    const fs::path dir =
        album.empty() ? fs::path(f_.media_dir()) : fs::path(f_.media_dir()) / album;
    fs::create_directories(dir);
    const std::string path = (dir / name).string();
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this helper
    // must return the path.
    EXPECT_TRUE(platform::testing::MakeJpeg(path, width, height));
    // Bytes after the image's end make each file's content its own.
    std::ofstream(path, std::ios::app) << path;
    return path;
  }
  // A JPEG in the watched folder whose APP1 segment holds `exif` after "Exif\0\0".
  std::string PhotoWithExif(const std::string& name, int width, int height,
                            const std::vector<uint8_t>& exif) {
    const std::string path = Photo(name, "", width, height);
    // The file is read back whole and rewritten, so the bytes that Photo appended stay. The
    // rewrite also renews the modification time, so a test that needs a certain file time must set
    // it after this call.
    platform::testing::WriteBytes(
        path, platform::testing::WithExifSegment(platform::testing::ReadBytes(path), exif));
    return path;
  }
  // Folds the hash bytes with the most significant first, as the import does, so that the two
  // numbers can be compared: bytes 0x12, 0x34 give 0x1234. The file must exist, as neither result
  // is checked.
  uint64_t Xxh3Of(const std::string& path) {
    auto file = base::FileReader::Open(path);
    auto bytes = crypto::XxHash3Reader(*file);
    uint64_t v = 0;
    for (uint8_t b : *bytes) v = (v << 8) | b;
    return v;
  }
  db::Bytes Sha1Of(const std::string& path) { return *crypto::Sha1HashFile(path); }
  std::vector<int64_t> AlbumsOf(int64_t id) { return *f_.repo().GetCollectionsForMedium(kCtx, id); }
  // Finds or creates, so it serves both to set up an album and to look up one that the import
  // made. Had the import made none, this would create it with a new id, and a comparison with
  // AlbumsOf would fail.
  int64_t Album(const std::string& name) {
    return f_.repo().FindOrCreateCollection(kCtx, name, db::Bytes(32, 1), std::nullopt)->id;
  }

  // GoogleTest builds a new fixture object for each test, but the passes of a loop inside one test
  // share it, with its rows and its log.
  testing::UploadFixture f_;
};

TEST_F(ImportTest, AQueuedPhotoGetsItsHashesSizeAndStateByBackupMode) {
  for (const std::string mode : {"all", "manual"}) {
    // The name differs by mode, and so does the path appended to the content. With equal bytes the
    // second pass would be merged into the first as a duplicate.
    const std::string path = Photo("p-" + mode + ".jpg", "", 40, 30);
    const int64_t id = f_.AddWaiting(path, 0);
    auto imported = f_.Import(id, mode);
    ASSERT_TRUE(imported) << imported.error().Message();
    ASSERT_TRUE(*imported);
    EXPECT_EQ((*imported)->id, id);
    // The returned medium comes from SetImportInfo, which runs before SetImportedState. It
    // therefore still says pending in "manual" mode, where the row itself ends up ignored.
    EXPECT_EQ((*imported)->state, db::kUploadStatePending) << "the state before the import";
    EXPECT_EQ((*imported)->local_reference, path);

    const db::Medium row = f_.Row(id);
    EXPECT_EQ(row.state, mode == "all" ? db::kUploadStatePending : db::kUploadStateIgnored);
    // The row keeps the hash as a signed number, and the cast restores its bits: a stored -1 is
    // 0xFFFFFFFFFFFFFFFF.
    EXPECT_EQ(static_cast<uint64_t>(row.xxh3.value_or(0)), Xxh3Of(path));
    EXPECT_EQ(row.sha1, Sha1Of(path));
    const api::MediaMetaData record = **row.GetMetaData();
    EXPECT_EQ(record.width, 40);
    EXPECT_EQ(record.height, 30);
    EXPECT_EQ(record.name, "p-" + mode + ".jpg");
    EXPECT_EQ(record.file_size, fs::file_size(path));
  }
}

// The second pass finds the hashes already held by this very row. OtherRow skips the row with the
// medium's own id, so HandleDuplicate, which logs "found duplicate", must not run.
TEST_F(ImportTest, ImportingTheSameRowTwiceFindsNoDuplicate) {
  const int64_t id = f_.AddWaiting(Photo("twice.jpg"), 0);
  ASSERT_TRUE(f_.Import(id));
  auto again = f_.Import(id);
  ASSERT_TRUE(again) << again.error().Message();
  ASSERT_TRUE(*again);
  EXPECT_EQ((*again)->id, id);
  EXPECT_THAT(f_.log().Text(), ::testing::Not(HasSubstr("found duplicate")));
}

// A second process that read the row before this one's upload, and a row that such a race
// left queued: neither is queued again, and nothing more reaches the service.
TEST_F(ImportTest, AnUploadedMediumStaysUploadedWhateverImportsIt) {
  const int64_t id = f_.AddWaiting(Photo("raced.jpg"), 0);
  // This copy has no remote id, so the import's early return for uploaded media does not catch it.
  // It runs through to SetImportedState with "all", and that call must leave the uploaded row as
  // it is.
  const db::Medium read_before_upload = f_.Row(id);
  testing::RecordingUploadObserver observer;
  ASSERT_TRUE(f_.ImportAndUpload(id, observer));
  const db::Medium uploaded = f_.Row(id);
  ASSERT_EQ(uploaded.state, db::kUploadStateUploaded);
  const size_t created =
      f_.fake().With([](api::testing::FakeState& s) { return s.creations.media.size(); });

  // The source is prepared by hand so that the outdated copy can be passed in, which also leaves
  // its release to the test.
  UploadSource source = *f_.service().PrepareUploadSource(id, *uploaded.local_reference);
  auto raced = f_.service().ImportNotImportedMediaItem(kCtx, read_before_upload, "all", source);
  ASSERT_TRUE(source.Release());
  ASSERT_TRUE(raced) << raced.error().Message();
  EXPECT_EQ(f_.Row(id).state, db::kUploadStateUploaded);
  EXPECT_EQ(f_.Row(id).remote_id, uploaded.remote_id);

  // Puts the row back in the queue while it keeps its remote id. This time the early return
  // applies and writes the uploaded state back.
  ASSERT_TRUE(f_.repo().SetMediaState(kCtx, id, db::kUploadStatePending));
  auto repaired = f_.Import(id);
  ASSERT_TRUE(repaired) << repaired.error().Message();
  ASSERT_TRUE(*repaired);
  EXPECT_EQ((*repaired)->state, db::kUploadStateUploaded) << "so that it is not sent again";
  EXPECT_EQ(f_.Row(id).state, db::kUploadStateUploaded);
  EXPECT_EQ(f_.fake().With([](api::testing::FakeState& s) { return s.creations.media.size(); }),
            created);
}

// A file already in the library, found by either hash: the new row goes, the
// old one takes its reference, its bucket and its albums, and keeps its own.
TEST_F(ImportTest, ADuplicateMergesIntoTheRowItDuplicates) {
  struct Case {
    std::string name;
    std::string album;
    bool same_xxh3;
    std::string log_line;
  };
  // The second row is stored without an xxHash, so the first lookup finds nothing and the import
  // goes on to SHA-1. The expected log line proves which of the two lookups matched.
  const Case cases[] = {
      {"by-xxh3.jpg", "Holiday A", true, "same xxHash detected"},
      {"by-sha1.jpg", "Holiday B", false, "same sha1 detected, setting local reference"}};
  for (const Case& c : cases) {
    const std::string path = Photo(c.name, c.album);
    // The flag prints as 1 or 0, so the remote ids are 771 and 770 and the two rows stay distinct.
    db::Medium uploaded{.sha1 = Sha1Of(path),
                        .remote_id = "77" + std::to_string(c.same_xxh3),
                        .local_reference = "/old/" + c.name,
                        .state = db::kUploadStateUploaded,
                        .file_name = c.name,
                        .local_bucket = "old bucket"};
    if (c.same_xxh3) uploaded.xxh3 = static_cast<int64_t>(Xxh3Of(path));
    const int64_t old_id = f_.library().library().Insert(uploaded);
    const int64_t kept_album = Album("Kept " + c.name);
    ASSERT_TRUE(f_.repo().AddMediaToCollection(kCtx, kept_album, old_id));

    db::Medium waiting = f_.Row(f_.AddWaiting(path, 0));
    ASSERT_TRUE(f_.repo().SetMediaLocalBucketById(kCtx, waiting.id, "new bucket"));
    auto imported = f_.Import(waiting.id);
    ASSERT_TRUE(imported) << imported.error().Message();
    ASSERT_TRUE(*imported) << c.name;
    EXPECT_EQ((*imported)->id, old_id) << c.name;
    EXPECT_FALSE(f_.Exists(waiting.id)) << c.name;
    const db::Medium kept = f_.Row(old_id);
    EXPECT_EQ(kept.local_reference, path) << c.name;
    EXPECT_EQ(kept.local_bucket, "new bucket") << c.name;
    // The new album reaches the old row because the import files the medium before it looks for
    // duplicates. HandleDuplicate then copies the albums across before it deletes the new row.
    EXPECT_THAT(AlbumsOf(old_id), ::testing::UnorderedElementsAre(kept_album, Album(c.album)))
        << c.name;
    EXPECT_THAT(f_.log().Text(), HasSubstr(c.log_line));
  }
}

// What the row knew before (a Takeout sidecar) wins over the file, but only a
// valid time.
TEST_F(ImportTest, AStoredTimeOf1900OrLaterIsKept) {
  struct Case {
    base::Time stored;
    bool kept;
  };
  // The two times lie on either side of 1900. The description must survive in both cases, because
  // MergeStored decides on each field by itself.
  const Case cases[] = {{base::Time::FromCivil(2001, 2, 3, 4, 5, 6, 0, 0), true},
                        {base::Time::FromCivil(1899, 12, 31, 0, 0, 0, 0, 0), false}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = Photo("stored-" + std::to_string(n++) + ".jpg");
    api::MediaMetaData stored{.timestamp = c.stored, .description = "from takeout"};
    const int64_t id = f_.AddWaiting(path, 0, *db::EncodeMetaData(stored));
    ASSERT_TRUE(f_.Import(id));
    const api::MediaMetaData record = **f_.Row(id).GetMetaData();
    EXPECT_EQ(record.timestamp == c.stored, c.kept) << record.timestamp.FormatRFC3339();
    EXPECT_EQ(record.description, "from takeout");
  }
}

TEST_F(ImportTest, TheSidecarBesideTheFileHasTheLastWord) {
  const std::string path = Photo("sidecar.jpg");
  f_.sidecar().description = "written by the other tool";
  // The row's own description is merged over the file's first and the sidecar is applied after
  // that, so a swap of these steps would leave "stored" here.
  const int64_t id = f_.AddWaiting(path, 0, *db::EncodeMetaData({.description = "stored"}));
  ASSERT_TRUE(f_.Import(id));
  EXPECT_EQ((**f_.Row(id).GetMetaData()).description, "written by the other tool");
  EXPECT_THAT(f_.sidecar().seen, ElementsAre(path));
}

TEST_F(ImportTest, AVideoGetsItsProbedDimensionsAndDuration) {
  const std::string path = f_.media_dir() + "/clip.mp4";
  ASSERT_TRUE(testing::MakeVideo(path, 2, 64, 48));
  const int64_t id = f_.AddWaiting(path, 1);
  auto imported = f_.Import(id);
  ASSERT_TRUE(imported) << imported.error().Message();
  const api::MediaMetaData record = **f_.Row(id).GetMetaData();
  EXPECT_EQ(record.width, 64);
  EXPECT_EQ(record.height, 48);
  ASSERT_TRUE(record.video_meta_data);
  EXPECT_NEAR(record.video_meta_data->duration_in_seconds, 2.0, 0.1);
}

TEST_F(ImportTest, AVideoWithoutAPictureFailsAndKeepsItsRow) {
  const std::string path = f_.media_dir() + "/sound.mp4";
  // Makes an MP4 with one second of sound and no video stream, so the probe has no dimensions to
  // report.
  ASSERT_TRUE(exec::Command("/usr/bin/ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                                "sine=duration=1", "-c:a", "aac", "-y", path})
                  .Run());
  const int64_t id = f_.AddWaiting(path, 1);
  auto imported = f_.Import(id);
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error().Message(), "failed to detect width/height " + path + " -> sound.mp4");
  // The size check fails before SetImportInfo and SetImportedState, so the row is still queued.
  EXPECT_EQ(f_.Row(id).state, db::kUploadStatePending);
}

TEST_F(ImportTest, AFileGoneSinceTheScanRemovesItsRow) {
  // The watched folder keeps a file: emptied, it would be a drive that is not mounted.
  Photo("kept.jpg");
  const std::string path = Photo("gone.jpg");
  const int64_t id = f_.AddWaiting(path, 0);
  // The source is prepared while the file still exists, so that the loss falls between preparing
  // and importing. The import asks the platform for the item again and notices it there.
  auto source = f_.service().PrepareUploadSource(id, path);
  ASSERT_TRUE(source);
  fs::remove(path);
  auto imported = f_.service().ImportNotImportedMediaItem(kCtx, f_.Row(id), "all", *source);
  ASSERT_TRUE(imported) << imported.error().Message();
  // Success with an empty result is how the import reports that it removed the row.
  EXPECT_FALSE(*imported);
  EXPECT_FALSE(f_.Exists(id));
  EXPECT_THAT(f_.log().Text(), HasSubstr("failed to get local media item apparently its gone now"));
}

// Its watched folder's drive unmounted since the scan: the file is out of reach, not gone.
TEST_F(ImportTest, AFileOutOfReachSinceTheScanKeepsItsRow) {
  const std::string path = Photo("away.jpg");
  const int64_t id = f_.AddWaiting(path, 0);
  auto source = f_.service().PrepareUploadSource(id, path);
  ASSERT_TRUE(source);
  fs::rename(f_.media_dir(), f_.media_dir() + ".unmounted");
  auto imported = f_.service().ImportNotImportedMediaItem(kCtx, f_.Row(id), "all", *source);
  // The folder is moved back before the first assertion, which would otherwise leave the test
  // early with the folder still renamed.
  fs::rename(f_.media_dir() + ".unmounted", f_.media_dir());
  ASSERT_FALSE(imported);
  EXPECT_THAT(imported.error().Message(), HasSubstr("is not available"));
  EXPECT_EQ(f_.Row(id).state, db::kUploadStatePending);
}

// The directory after the first of an EXIF block is the thumbnail's: its orientation
// says nothing about the photo.
TEST_F(ImportTest, APhotoIsSizedByTheOrientationOfItsMainImage) {
  using platform::testing::Orientation;
  // Orientation 8 turns the image by a quarter, so 100x75 becomes 75x100, while 1 leaves it alone.
  // Each case gives the thumbnail the opposite value, so reading the wrong directory would swap
  // both expected sizes.
  const struct {
    const char* name;
    uint16_t main, thumbnail;
    int64_t width, height;
  } cases[] = {{"thumbnail-turned.jpg", 1, 8, 100, 75}, {"turned.jpg", 8, 1, 75, 100}};
  for (const auto& c : cases) {
    const std::string path =
        PhotoWithExif(c.name, 100, 75,
                      platform::testing::TiffStructure(
                          false, {{Orientation(c.main)}, {Orientation(c.thumbnail)}}));
    const int64_t id = f_.AddWaiting(path, 0);
    auto imported = f_.Import(id);
    ASSERT_TRUE(imported) << c.name << ": " << imported.error().Message();
    const api::MediaMetaData record = **f_.Row(id).GetMetaData();
    EXPECT_EQ(record.width, c.width) << c.name;
    EXPECT_EQ(record.height, c.height) << c.name;
  }
}

// A damaged metadata block costs the metadata, not the backup: the file's time stands in.
TEST_F(ImportTest, APhotoWhoseMetadataCannotBeReadIsBackedUpWithItsFileTime) {
  // Zeros cannot start a TIFF structure, which opens with a byte order mark, so the block is
  // present but unreadable.
  const std::string path = PhotoWithExif("zeroed.jpg", 64, 48, std::vector<uint8_t>(64, 0));
  const timespec times[2] = {{1588766400, 0}, {1588766400, 0}};  // 2020-05-06 12:00 UTC
  // Set after the photo is complete, as writing to it again would replace this time.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const int64_t id = f_.AddWaiting(path, 0);
  testing::RecordingUploadObserver observer;
  const base::Result<> uploaded = f_.ImportAndUpload(id, observer);
  ASSERT_TRUE(uploaded) << uploaded.error().Message();
  EXPECT_THAT(observer.Calls(), ::testing::Contains("Uploaded " + std::to_string(id)));
  const db::Medium row = f_.Row(id);
  EXPECT_EQ(row.state, db::kUploadStateUploaded);
  const api::MediaMetaData record = **row.GetMetaData();
  EXPECT_EQ(record.width, 64);
  EXPECT_EQ(record.height, 48);
  EXPECT_EQ(record.timestamp, base::Time::FromCivil(2020, 5, 6, 12, 0, 0, 0, 0));
  EXPECT_THAT(f_.log().Text(), HasSubstr("could not read the photo's metadata, going on without"));
}

TEST_F(ImportTest, ARowWithoutReferenceFails) {
  const int64_t id = f_.library().library().Insert(db::Medium{.state = -5, .file_name = "x.jpg"});
  // A source without a reader is enough, because the import checks the reference before it touches
  // the source.
  UploadSource source(nullptr, "", "");
  auto imported = f_.service().ImportNotImportedMediaItem(kCtx, f_.Row(id), "all", source);
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error().Message(), "local reference is nil id=" + std::to_string(id));
}

}  // namespace
}  // namespace brendolax::upload
