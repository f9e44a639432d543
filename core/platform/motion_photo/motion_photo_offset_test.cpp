/*
 * Checks the offset search and the transcoding decision on files built in memory by the fixtures.
 * Most search tests go through OffsetOf, which runs both stages as a caller would, while the
 * container and header functions are also called directly for inputs that the full search would
 * not bring to them. Expected offsets are computed from the sizes of the parts, so they hold when
 * a fixture changes its length.
 */
#include "core/platform/motion_photo/motion_photo_offset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/testing/motion_photo_fixtures.h"

namespace brendolax::platform {
namespace {

using ::testing::HasSubstr;
using testing::JpegWithXmp;
using testing::MotionPhotoXmp;
using testing::MotionVideo;
using Bytes = std::vector<uint8_t>;

// Passes the true length of the file as its size, since XMP offsets are counted back from it.
base::Result<int64_t> OffsetOf(const Bytes& file, std::string_view extension = "jpg") {
  mp4ffseg::BytesReadSeeker stream(file);
  return MotionPhotoVideoOffset(stream, extension, static_cast<int64_t>(file.size()));
}

// The first argument is a copy, so the caller's bytes keep their size and can still serve to
// compute an expected offset.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(MotionPhotoOffsetTest, TheXmpItemLengthCountsBackFromTheEnd) {
  const Bytes video = MotionVideo({});
  const Bytes file = JpegWithXmp(MotionPhotoXmp("1", std::to_string(video.size())), video);
  EXPECT_EQ(OffsetOf(file).value(), static_cast<int64_t>(file.size() - video.size()));
}

TEST(MotionPhotoOffsetTest, OtherFormatsKeepTheirPacketAsText) {
  // A PNG's iTXt chunk holds the packet as it is; the search finds it without parsing chunks.
  const Bytes video = MotionVideo({});
  const std::string xmp = MotionPhotoXmp("1", std::to_string(video.size()));
  // The PNG signature, then the length field and type of a chunk. The length stays 0 although a
  // packet follows, which does not matter to a search for the packet's text.
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0, 'i', 'T', 'X', 't'};
  // The explicit length is needed because the literal holds NUL bytes, at which the string would
  // otherwise stop. The keyword has 17 characters. The 5 zeros after it end the keyword, set the
  // compression flag and method to 0, and end an empty language tag and an empty translated
  // keyword.
  const std::string keyword("XML:com.adobe.xmp\0\0\0\0\0", 22);
  file.insert(file.end(), keyword.begin(), keyword.end());
  file.insert(file.end(), xmp.begin(), xmp.end());
  file = Cat(file, video);
  EXPECT_EQ(OffsetOf(file, "png").value(), static_cast<int64_t>(file.size() - video.size()));
}

TEST(MotionPhotoOffsetTest, ContainerItemsAreMatchedBySemanticAndVideoMime) {
  using Items = std::vector<MotionPhotoContainerItem>;
  struct Case {
    const char* name;
    Items items;
    int64_t offset;
    std::string error;
  };
  // Each row is resolved against a file size of 100, so a length of 40 expects offset 60. In the
  // row with two items the image is skipped and the second item's 30 bytes give 70. The whole-file
  // row shows that offset 0 is a result of its own, distinct from -1.
  const std::vector<Case> cases = {
      {"video/mp4", {{"MotionPhoto", "video/mp4", 40}}, 60, ""},
      {"empty mime", {{"MotionPhoto", "", 40}}, 60, ""},
      {"mime in capitals", {{"MotionPhoto", "Video/MP4", 40}}, 60, ""},
      {"image mime passed over",
       {{"MotionPhoto", "image/jpeg", 40}, {"MotionPhoto", "video/mp4", 30}},
       70,
       ""},
      {"other semantic", {{"Primary", "video/mp4", 40}}, -1, ""},
      {"whole file", {{"MotionPhoto", "video/mp4", 100}}, 0, ""},
      {"zero length",
       {{"MotionPhoto", "video/mp4", 0}},
       0,
       "invalid MotionPhoto item length 0 for file size 100"},
      {"negative length",
       {{"MotionPhoto", "", -5}},
       0,
       "invalid MotionPhoto item length -5 for file size 100"},
      {"longer than the file",
       {{"MotionPhoto", "", 101}},
       0,
       "invalid MotionPhoto item length 101 for file size 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = MotionPhotoOffsetFromContainer(100, c.items);
    // An empty error text marks a row that must succeed. The offset in failing rows is only a
    // filler and is not compared.
    if (c.error.empty()) {
      ASSERT_TRUE(found) << found.error().Message();
      EXPECT_EQ(found->offset, c.offset);
    } else {
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error().Message(), c.error);
    }
  }
}

TEST(MotionPhotoOffsetTest, WithoutAFlaggedPacketTheLastMp4HeaderIsTaken) {
  const Bytes video = MotionVideo({});
  const Bytes first = JpegWithXmp("", video);
  // The file now holds two equal videos, each with its own header. The second starts where the
  // first part ends, so a search that stopped at the first match would give a smaller offset.
  const Bytes file = Cat(first, video);
  EXPECT_EQ(OffsetOf(file).value(), static_cast<int64_t>(first.size()));
  // A packet flagged 0 leaves the answer to the scan too.
  const Bytes unflagged = JpegWithXmp(MotionPhotoXmp("0", "99999"), video);
  EXPECT_EQ(OffsetOf(unflagged).value(), static_cast<int64_t>(unflagged.size() - video.size()));
}

TEST(MotionPhotoOffsetTest, TheScanFindsOnlyTheCamerasFileTypeBoxStartingAVideo) {
  Bytes isom = MotionVideo({});
  // The brand follows the 4-byte size and the 4-byte type, so it starts at byte 8. Replacing
  // "mp42" there breaks the 16-byte match although the video itself is unchanged.
  std::copy_n("isom", 4, isom.begin() + 8);
  EXPECT_EQ(OffsetOf(JpegWithXmp("", isom)).value(), -1);
  // Here the header does match, but the movie behind it has only an audio track, so the codec
  // check turns the match down.
  EXPECT_EQ(OffsetOf(JpegWithXmp("", MotionVideo({.video = {}, .with_audio = true}))).value(), -1);
  EXPECT_EQ(OffsetOf(JpegWithXmp("")).value(), -1);
}

TEST(MotionPhotoOffsetTest, FailuresOfTheSearchNameTheirStage) {
  const Bytes video = MotionVideo({});
  struct Case {
    const char* name;
    Bytes file;
    std::string extension;
    std::string error;
  };
  // The files carry a video that the scan could look for, yet each row must fail in the XMP stage.
  // This pins the rule that an error there ends the search, and that only an answer of -1 leads on
  // to the scan.
  const std::vector<Case> cases = {
      {"bad flag, no scan after it", JpegWithXmp(MotionPhotoXmp("true", "10"), video), "jpg",
       "failed to extract motion photo offset from google xmp: failed to decode xmp: invalid "
       "Camera:MotionPhoto"},
      {"impossible length, no scan after it", JpegWithXmp(MotionPhotoXmp("1", "0"), video), "jpg",
       "failed to extract motion photo offset from google xmp: failed to extract motion photo "
       "offset from "
       "container: invalid MotionPhoto item length 0"},
      {"a bare mp4", video, "mp4",
       "failed to extract motion photo offset from google xmp: failed to map image format"},
      {"gif", Cat(Bytes{'G', 'I', 'F', '8', '9', 'a'}, video), "gif",
       "failed to extract motion photo offset from google xmp: failed to map image format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = OffsetOf(c.file, c.extension);
    ASSERT_FALSE(found) << *found;
    // Compares a part of the message, since some rows leave out its end, such as the file size.
    EXPECT_THAT(found.error().Message(), HasSubstr(c.error));
  }
}

TEST(MotionPhotoOffsetTest, TheScanRefusesAHeaderAtTheStart) {
  const Bytes video = MotionVideo({});
  mp4ffseg::BytesReadSeeker stream(video);
  // Called directly because the full search would fail on a bare MP4 earlier, when it maps the
  // image format.
  auto found = MotionPhotoOffsetFromMp4Header(stream, static_cast<int64_t>(video.size()));
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().Message(),
            "invalid mp4 offset 0 for file size " + std::to_string(video.size()));
}

TEST(MotionPhotoOffsetTest, OnlySmallH264VideosGoUntranscoded) {
  struct Case {
    const char* name;
    testing::MotionVideoSpec spec;
    bool transcode;
  };
  // The first two rows stand on both sides of the limit, 3145728 and 3145729 bytes. The third is
  // small, so its codec alone must ask for the transcode.
  const std::vector<Case> cases = {
      {"avc1 at the limit",
       {.video = "avc1", .total_size = static_cast<size_t>(kMaxUntranscodedMotionVideo)},
       false},
      {"avc1 one byte over",
       {.video = "avc1", .total_size = static_cast<size_t>(kMaxUntranscodedMotionVideo + 1)},
       true},
      {"small hvc1", {.video = "hvc1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes video = MotionVideo(c.spec);
    mp4ffseg::BytesReadSeeker stream(video);
    auto needs = NeedsTranscoding(stream, static_cast<int64_t>(video.size()));
    ASSERT_TRUE(needs) << needs.error().Message();
    EXPECT_EQ(*needs, c.transcode);
  }
}

TEST(MotionPhotoOffsetTest, APayloadWithoutVideoIsNoMotionVideo) {
  // One payload is a movie with just an audio track, the other is 100 bytes of the value 7 with no
  // MP4 structure. Both must give the same error.
  for (const Bytes& payload : {MotionVideo({.video = {}, .with_audio = true}), Bytes(100, 7)}) {
    mp4ffseg::BytesReadSeeker stream(payload);
    auto needs = NeedsTranscoding(stream, static_cast<int64_t>(payload.size()));
    ASSERT_FALSE(needs);
    EXPECT_TRUE(needs.error().Is(ErrNoMotionPhotoVideo()));
  }
  // A movie cut off in the middle is a different case: whether it has a video track cannot be
  // told, so the error must not be the one for a missing video.
  Bytes cut = MotionVideo({});
  cut.resize(60);  // inside the moov
  mp4ffseg::BytesReadSeeker stream(cut);
  auto unclear = NeedsTranscoding(stream, static_cast<int64_t>(cut.size()));
  ASSERT_FALSE(unclear);
  EXPECT_FALSE(unclear.error().Is(ErrNoMotionPhotoVideo()));
}

}  // namespace
}  // namespace brendolax::platform
