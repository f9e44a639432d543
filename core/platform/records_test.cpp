/*
 * Checks small value types of the platform layer against fixed expectations: list bounds, video
 * metadata, file hashes, the float row encoding and the location pattern. The tests share no
 * state, and each builds its own input. Only the hash test touches the disk, through a temporary
 * folder of its own.
 */
#include "core/platform/records.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/testing/temp_folder.h"
#include "core/platform/float_rows.h"
#include "core/platform/location_pattern.h"
#include "core/platform/video_metadata.h"

namespace brendolax::platform {
namespace {

TEST(IntegerList, GivesZeroOutsideItsRange) {
  const IntegerList list = NewIntegerList({640, 640, 3});
  EXPECT_EQ(list.Size(), 3);
  EXPECT_EQ(list.Get(0), 640);
  EXPECT_EQ(list.Get(2), 3);
  // With three values, -1 and 3 are the nearest indexes outside the range on either side, so an
  // off-by-one in the bounds check shows here.
  EXPECT_EQ(list.Get(-1), 0);
  EXPECT_EQ(list.Get(3), 0);
}

TEST(VideoMetaData, QuarterTurnsSwapTheSides) {
  VideoMetaData video;
  video.Width = 1920;
  video.Height = 1080;
  for (int rotation : {0, 180, 90, -90, 270}) {
    video.Rotation = rotation;
    // Only quarter turns swap the sides: at 90, -90 and 270 a 1920x1080 video is 1080 wide, while
    // at 180 it keeps its 1920.
    const bool swapped = rotation != 0 && rotation != 180;
    EXPECT_EQ(video.GetCorrectedWidth(), swapped ? 1080 : 1920) << rotation;
    EXPECT_EQ(video.GetCorrectedHeight(), swapped ? 1920 : 1080) << rotation;
  }
}

TEST(VideoMetaData, StringPrintsEveryFieldAndNilForAbsentParts) {
  VideoMetaData video;
  video.Name = "clip \"1\".mov";
  video.Width = 1920;
  video.Height = 1080;
  video.DurationInSeconds = 12.345;
  video.Size = 2048;
  video.Timestamp = "2024-05-01T10:00:00Z";
  video.Codec = "h264";
  video.BitsPerSecond = 8000000;
  video.Rotation = 90;
  video.Fps = 29.97;
  // The quotes in the name come out escaped, and the duration is rounded to two decimals, so
  // 12.345 prints as 12.35.
  EXPECT_EQ(video.String(),
            "VideoMetaData {\n"
            "  Name: \"clip \\\"1\\\".mov\"\n"
            "  Width: 1920\n"
            "  Height: 1080\n"
            "  DurationInSeconds: 12.35\n"
            "  Size: 2048 bytes\n"
            "  GpsCoordinates: nil\n"
            "  DeviceInfo: nil\n"
            "  Timestamp: 2024-05-01T10:00:00Z\n"
            "  Codec: h264\n"
            "  BitsPerSecond: 8000000\n"
            "  Rotation: 90°\n"
            "  Fps: 29.97\n"
            "}");

  video.GpsCoordinates = GPSCoordinates{48.8577, 2.295};
  video.Device = DeviceInfo{"Pixel 8", "Google"};
  const std::string text = video.String();
  EXPECT_NE(text.find("  GpsCoordinates: lat=48.857700, long=2.295000\n"), std::string::npos);
  EXPECT_NE(text.find("  DeviceInfo: Model: Pixel 8, Maker: Google\n"), std::string::npos);
}

TEST(LocalMediaItem, Sha1OfTheReferencedFileOrNothing) {
  const base::testing::TempFolder folder;
  LocalMediaItem item;
  item.LocalReference = folder.Write("a.jpg", "abc");
  const std::vector<uint8_t> digest = item.Sha1();
  ASSERT_EQ(digest.size(), 20u);
  EXPECT_EQ(digest[0], 0xa9);  // SHA-1("abc") = a9993e36...
  EXPECT_EQ(digest[19], 0x9d);
  // The same item is pointed at another file: Sha1 reads LocalReference at every call, so no
  // earlier digest can come back.
  item.LocalReference = folder.Join("missing.jpg");
  EXPECT_TRUE(item.Sha1().empty());
}

TEST(FloatRows, OneRowOfOneValueHasItsFixedEncoding) {
  const auto bytes = EncodeFloatsArray({{1.0f}});
  ASSERT_TRUE(bytes);
  // The length 8 is given because the literal holds zero bytes, at the first of which a plain C
  // string would end.
  EXPECT_EQ(*bytes, std::string("\x0a\x06\x0a\x04\x00\x00\x80\x3f", 8));
  const auto rows = DecodeFloatsArray(*bytes);
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, FloatRows{{1.0f}});
}

TEST(LocationPattern, ReadsSignedPositionWithOptionalHeight) {
  std::string lat, lon, height;
  ASSERT_TRUE(
      RE2::PartialMatch("+48.8577+002.2950+035.000/", LocationPattern(), &lat, &lon, &height));
  EXPECT_EQ(lat, "+48.8577");
  EXPECT_EQ(lon, "+002.2950");
  EXPECT_EQ(height, "+035.000");
  ASSERT_TRUE(RE2::PartialMatch("-33.8688+151.2093/", LocationPattern(), &lat, &lon, &height));
  EXPECT_EQ(lon, "+151.2093");
  // The missing height must overwrite the "+035.000" left from the match before, so a caller can
  // reuse its strings.
  EXPECT_EQ(height, "");
  EXPECT_FALSE(RE2::PartialMatch("48.8577,2.2950", LocationPattern()));
}

}  // namespace
}  // namespace brendolax::platform
