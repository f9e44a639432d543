/*
 * Checks the identifier readers and both pairing functions on files in a temporary folder, with a
 * fake ffprobe standing in for the video side. The photo fixtures embed an identifier, whereas a
 * video file's whole content is what the probe reports, so a test controls a match by the strings
 * it writes. Only the last test leaves the fake out and runs the installed program on a generated
 * clip.
 */
#include "core/platform/live_photo/live_photo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/testing/temp_folder.h"
#include "core/platform/live_photo/content_identifier.h"
#include "core/platform/testing/default_log_capture.h"
#include "core/platform/testing/fake_tools.h"
#include "core/platform/testing/live_photo_fixtures.h"
#include "core/platform/testing/media_fixtures.h"

namespace brendolax::platform {
namespace {

using ::testing::HasSubstr;

class LivePhotoTest : public ::testing::Test {
 protected:
  // The probe has to be in place before a test reads a video; a test may install another over it.
  LivePhotoTest() { testing::InstallIdentifierProbe(tools_); }

  std::string Photo(const std::string& name, std::string_view id) const {
    return folder_.Write(name, testing::LivePhoto(id));
  }
  // A "video" whose content the fake probe reports as its identifier.
  std::string Video(const std::string& name, std::string_view id) const {
    return folder_.Write(name, id);
  }

  testing::FakeTools tools_;
  base::testing::TempFolder folder_;
};

TEST_F(LivePhotoTest, ReadsTheIdentifiersOfBothHalves) {
  EXPECT_EQ(ApplePhotoContentIdentifier(Photo("IMG_1.HEIC", "A-1")), "A-1");
  EXPECT_EQ(ApplePhotoContentIdentifier(folder_.Write("plain.jpg", "\xFF\xD8\xFF\xD9")),
            std::nullopt);
  EXPECT_EQ(ApplePhotoContentIdentifier(folder_.Join("missing.jpg")), std::nullopt);

  // The blanks around the tag are trimmed, and a tag of nothing but blanks counts as no
  // identifier.
  const std::string video = Video("IMG_1.MOV", "  A-1 \n");
  EXPECT_EQ(AppleVideoContentIdentifier(video), "A-1");
  EXPECT_EQ(tools_.Args("ffprobe"), (std::vector<std::string>{"-v", "quiet", "-print_format",
                                                              "json", "-show_format", video}));
  EXPECT_EQ(AppleVideoContentIdentifier(Video("empty.MOV", " ")), std::nullopt);
}

TEST_F(LivePhotoTest, AVideoThatCannotBeProbedHasNoIdentifier) {
  const testing::DefaultLogCapture log;
  // All three probes below use this one path, so the count by path further down covers them
  // together.
  const std::string video = Video("IMG_1.MOV", "A-1");

  // Only standard output is the report: what the tool says on standard error is logged.
  tools_.Install("ffprobe", "echo '{\"format\":{}}'; echo 'bad atom' >&2; exit 1");
  EXPECT_EQ(AppleVideoContentIdentifier(video), std::nullopt);
  tools_.Install("ffprobe", "echo 'not a report'");
  EXPECT_EQ(AppleVideoContentIdentifier(video), std::nullopt);
  // A probe that hangs is killed at its time limit.
  tools_.Install("ffprobe", "exec sleep 30");
  EXPECT_EQ(AppleVideoContentIdentifier(video, base::milliseconds(50)), std::nullopt);

  const std::vector<std::string> lines = log.capture().Lines();
  const auto logged = [&](std::string_view text) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  };
  // The exit status 1 and the timeout each log this; output that is not JSON has its own message,
  // checked last.
  EXPECT_EQ(logged("msg=\"ffprobe failed to extract content identifier\" path=" + video), 2);
  EXPECT_EQ(logged("stderr=\"bad atom\\n\""), 1);
  EXPECT_EQ(logged("context deadline exceeded"), 1);
  EXPECT_EQ(logged("msg=\"failed to unmarshal ffprobe output\""), 1);
}

// Photo 0 matches neither video. Photo 1 passes over video 3 and matches video 4, so photo 2,
// equally fitting, is not reached.
TEST_F(LivePhotoTest, PicksTheFirstPhotoWithAMatchingVideo) {
  const std::vector<LocalMediaItem> items = {
      {.LocalReference = Photo("IMG_1.HEIC", "other")},
      {.LocalReference = Photo("IMG_1.JPG", "A-1")},
      {.LocalReference = Photo("IMG_1.png", "A-1")},
      {.LocalReference = Video("IMG_1.mp4", "B-2")},
      {.LocalReference = Video("IMG_1.MOV", "A-1")},
  };
  const auto pair = PickFilenameAndContentIdentifierMatchedLivePhoto({0, 1, 2}, {3, 4}, items);
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->photo, 1u);
  EXPECT_EQ(pair->video, 4u);
  EXPECT_FALSE(PickFilenameAndContentIdentifierMatchedLivePhoto({0}, {3, 4}, items));
}

// Two names fit the stem, IMG_0001.mp4 and IMG_0001_3.mov; the identifier then rules out the
// first.
TEST_F(LivePhotoTest, FindsTheSidecarVideoOfALivePhoto) {
  const std::string photo = Photo("IMG_0001.HEIC", "A-1");
  Video("IMG_0001.mp4", "B-2");  // same name, other identifier
  Video("img_0001.MOV", "A-1");  // names compare with their case
  const std::string sidecar = Video("IMG_0001_3.mov", "A-1");
  EXPECT_EQ(FindLivePhotoSidecarVideoByFilename(photo), sidecar);

  // The photo's own "_3" stays: IMG_0002_3.HEIC does not find IMG_0002.MOV.
  const std::string photo_3 = Photo("IMG_0002_3.HEIC", "C-3");
  Video("IMG_0002.MOV", "C-3");
  EXPECT_EQ(FindLivePhotoSidecarVideoByFilename(photo_3), std::nullopt);
  // A photo without an identifier has no sidecar, however the names match.
  Video("IMG_0003.MOV", "");
  EXPECT_EQ(FindLivePhotoSidecarVideoByFilename(folder_.Write("IMG_0003.JPG", "no exif")),
            std::nullopt);
}

// The four paths leave at three points: the zip member at the path test, .txt and .MOV at the
// media type, and the photo in a missing folder when the listing fails. In each case no identifier
// has been read yet.
TEST_F(LivePhotoTest, ASidecarSearchThatCannotMatchTouchesNoDisk) {
  tools_.Install("ffprobe", "exit 1");
  for (const std::string& path : {folder_.Join("t.zip/IMG_1.HEIC"), folder_.Join("IMG_1.txt"),
                                  folder_.Join("IMG_1.MOV"), folder_.Join("missing/IMG_1.JPG")}) {
    EXPECT_EQ(FindLivePhotoSidecarVideoByFilename(path), std::nullopt) << path;
  }
  EXPECT_FALSE(tools_.Ran("ffprobe"));
}

// The argument list must also work with the real program and a tagged clip.
TEST(AppleVideoContentIdentifier, ReadsTheTagWithTheInstalledProbe) {
  base::testing::TempFolder folder;
  const std::string clip = folder.Join("IMG_1.MOV");
  // ASSERT stops the test here if no clip could be made, as reading it would then say nothing
  // about the tag.
  ASSERT_TRUE(testing::MakeClip(clip, false, {"com.apple.quicktime.content.identifier=A-1"}));
  EXPECT_EQ(AppleVideoContentIdentifier(clip), "A-1");
}

}  // namespace
}  // namespace brendolax::platform
