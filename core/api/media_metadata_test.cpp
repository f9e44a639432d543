/*
 * Checks the aspect ratio for ordinary and zero sides, and the text form of a nearly empty and of
 * a filled record.
 */
#include "core/api/media_metadata.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brendolax::api {
namespace {

TEST(MediaMetaDataTest, AspectRatioIsZeroWithoutASide) {
  struct Case {
    int64_t width, height;
    float ratio;
  };
  // A zero height would give infinity, and two zero sides not-a-number. The results are compared
  // exactly: 0.75 is exact in binary, and 1.3333334f is the float nearest to 4/3.
  const Case cases[] = {
      {4000, 3000, 1.3333334f}, {3000, 4000, 0.75f}, {0, 3000, 0}, {4000, 0, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    MediaMetaData record;
    record.width = c.width;
    record.height = c.height;
    const float ratio = record.AspectRatio();
    EXPECT_TRUE(std::isfinite(ratio));
    EXPECT_EQ(ratio, c.ratio) << c.width << "x" << c.height;
  }
}

// Compares the entire text, which fixes the order of the lines, their indentation and the missing
// comma after XXH3. An unset timestamp has no "N/A"; it prints as the zero time, year 1.
TEST(MediaMetaDataTest, StringShowsMissingPartsAsNotAvailable) {
  MediaMetaData record;
  record.name = "a.jpg";
  record.file_size = 12;
  record.width = 4;
  record.height = 3;
  EXPECT_EQ(record.String(),
            "MediaMetaData{\n"
            "  MediaType: 0,\n"
            "  Name: a.jpg,\n"
            "  Description: N/A,\n"
            "  FileSize: 12,\n"
            "  Width: 4, Height: 3,\n"
            "  GpsCoords: N/A,\n"
            "  Device: N/A,\n"
            "  Timestamp: 0001-01-01T00:00:00Z,\n"
            "  PhotoMetaData: N/A,\n"
            "  VideoMetaData: N/A,\n"
            " SHA1: N/A,\n"
            " XXH3: N/A\n"
            " SearchLabels: []\n"
            "}");
}

TEST(MediaMetaDataTest, StringShowsEveryPart) {
  MediaMetaData record;
  record.media_type = MediaType::kVideo;
  record.name = "v.mov";
  record.description = "beach";
  record.gps_coords = GpsCoordinates{48.2081743, -16.5};
  record.device = DeviceInfo{"Maker", "Model"};
  // Noon at two hours (7200 s) east of UTC. The text keeps that offset and drops the half second.
  record.timestamp = base::Time::FromCivil(2021, 6, 1, 12, 0, 0, 500'000'000, 7200);
  // 0.004 is chosen to show the rounding: with two decimals it prints as 0.00.
  record.photo_meta_data = PhotoMetaData{100, 0.004f, 4.25f, 1.8f};
  record.video_meta_data = VideoMetaData{12.345f, 30, 1000};
  record.sha1_hash = crypto::Bytes{0x00, 0xFF, 0x10};
  // The largest unsigned value would print as -1 if it were ever treated as signed.
  record.xxh3_hash = UINT64_MAX;
  record.search_labels = {ID(1), ID(-5)};
  const std::string text = record.String();
  // Each line is searched for separately, so their order is not tested here. The newline at the
  // end of each makes sure nothing follows on the same line.
  for (const char* line : {
           "  MediaType: 1,\n",
           "  Description: beach,\n",
           "  GpsCoords: Latitude: 48.208174, Longitude: -16.500000,\n",
           "  Device: Maker: Maker, Model: Model,\n",
           "  Timestamp: 2021-06-01T12:00:00+02:00,\n",
           "  PhotoMetaData: IsoSpeed: 100, ExposureTime: 0.00, FocalLength: 4.25, Aperture: "
           "1.80,\n",
           "  VideoMetaData: DurationInSeconds: 12.35, Fps: 30.00,\n",
           " SHA1: 00ff10,\n",
           " XXH3: 18446744073709551615\n",
           " SearchLabels: [1, 18446744073709551611]\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }
}

}  // namespace
}  // namespace brendolax::api
