/*
 * Checks the conversion on reports built by hand, so ffprobe is never run. Tests fill an
 * FFMpegData, mostly from the Video and Audio helpers, and pass it through the fixture's Convert,
 * which supplies the item's name, a file size and a capturing logger. Numbers are compared
 * exactly; where the conversion reads at single precision, the expected value is a float widened
 * to double.
 */
#include "core/platform/video/video_conversion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/base/testing/log_capture.h"

namespace brendolax::platform {
namespace {

// Leaves frame rate, bit rate, tags and side data at their defaults, so a case sets only what it
// is about.
Stream Video(int64_t width, int64_t height, std::string duration = "") {
  Stream s;
  s.CodecType = "video";
  s.Width = width;
  s.Height = height;
  s.Duration = std::move(duration);
  return s;
}

// Stands for any stream that is not video: the conversion reads nothing but the duration from it.
Stream Audio(std::string duration) {
  Stream s;
  s.CodecType = "audio";
  s.Duration = std::move(duration);
  return s;
}

// GoogleTest builds a new fixture for each test, so log_ holds only the warnings of the test that
// reads it.
class ConvertTest : public ::testing::Test {
 protected:
  ConvertTest() { item_.Name = "clip.MOV"; }

  base::Result<VideoMetaData> Convert(const FFMpegData& data, int64_t size = 1000) {
    return ConvertFFMpegDataToVideoMetaData(data, item_, size, log_.logger());
  }
  // The report has no streams, so what is found in the record comes from the tags alone. value()
  // needs a conversion that succeeds; tests of failing tags call Convert themselves.
  VideoMetaData WithTags(std::map<std::string, std::string> tags) {
    FFMpegData data;
    data.Format.Tags = std::move(tags);
    return Convert(data).value();
  }

  LocalMediaItem item_;
  base::LogCapture log_;
};

// Besides both quarter turns, the cases cover a half turn, which keeps the sides, two quarter
// turns, which cancel out, and side data of another type, whose rotation is ignored.
TEST_F(ConvertTest, AQuarterTurnDisplayMatrixSwapsTheCodedSides) {
  struct Case {
    std::vector<SideDataItem> side_data;
    int width, height;
  };
  for (const Case& c :
       {Case{{{"Display Matrix", -90}}, 1080, 1920}, Case{{{"Display Matrix", 90}}, 1080, 1920},
        Case{{{"Display Matrix", 180}}, 1920, 1080},
        Case{{{"Display Matrix", 90}, {"Display Matrix", 90}}, 1920, 1080},
        Case{{{"Stereo 3D", 90}}, 1920, 1080}}) {
    Stream s = Video(1920, 1080);
    s.SideDataList = c.side_data;
    const VideoMetaData meta = Convert({.Streams = {s}}).value();
    // The message reads the first entry, so every case needs at least one.
    EXPECT_EQ(meta.Width, c.width) << c.side_data.size() << " " << c.side_data[0].Rotation;
    EXPECT_EQ(meta.Height, c.height);
    // The turn is already in the sides; a rotation left here as well would make the corrected
    // sides swap back.
    EXPECT_EQ(meta.Rotation, 0);
  }
}

TEST_F(ConvertTest, TheLastVideoStreamDecidesAndALaterLongerStreamLengthensTheDuration) {
  // An audio stream before the video one does not count: the video's duration replaces it.
  EXPECT_EQ(Convert({.Streams = {Audio("12.5"), Video(64, 48, "9.2")}})->DurationInSeconds, 9.2);
  // After it, its duration wins, read at single precision.
  EXPECT_EQ(Convert({.Streams = {Video(64, 48, "9.2"), Audio("9.7")}})->DurationInSeconds,
            static_cast<double>(9.7f));
  // A shorter stream after the video leaves its duration alone.
  EXPECT_EQ(Convert({.Streams = {Video(64, 48, "9.2"), Audio("1.5")}})->DurationInSeconds, 9.2);

  Stream main = Video(1920, 1080, "10");
  main.Tags["creation_time"] = "2024-01-01T00:00:00Z";
  main.AvgFrameRate = "30/1";
  main.BitRate = 5000;
  // Much shorter than the main stream and without tags, yet as the last video stream it replaces
  // sides and duration and empties the timestamp.
  const Stream cover = Video(600, 600, "0.04");
  const VideoMetaData meta = Convert({.Streams = {main, cover}}).value();
  EXPECT_EQ(meta.Width, 600);
  EXPECT_EQ(meta.Height, 600);
  EXPECT_EQ(meta.DurationInSeconds, 0.04);
  EXPECT_EQ(meta.Timestamp, "");
  // Frame rate and bit rate stay where the later stream has none.
  EXPECT_EQ(meta.Fps, 30);
  EXPECT_EQ(meta.BitsPerSecond, 5000);

  // Without a duration of its own (some containers keep it at container level).
  EXPECT_EQ(Convert({.Streams = {Video(64, 48)}})->DurationInSeconds, 0);
  // A duration of 0 skips the computation, which would otherwise divide by zero.
  EXPECT_EQ(Convert({.Streams = {Video(64, 48)}})->BitsPerSecond, 0);
}

TEST_F(ConvertTest, ReadsTheFrameRateAsAFraction) {
  struct Case {
    const char* rate;
    double want;
  };
  // A text without a slash, or with a part that is no number, leaves the frame rate at 0.
  for (const Case& c : {Case{"30000/1001", 30000.0 / 1001}, Case{"25/1", 25}, Case{"", 0},
                        Case{"x/1", 0}, Case{"30", 0}, Case{"10/1/7", 10}}) {
    Stream s = Video(64, 48);
    s.AvgFrameRate = c.rate;
    EXPECT_EQ(Convert({.Streams = {s}})->Fps, c.want) << c.rate;
  }
  Stream s = Video(64, 48);
  s.AvgFrameRate = "0/0";
  // NaN compares unequal even to itself, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(Convert({.Streams = {s}})->Fps));
}

TEST_F(ConvertTest, ComputesAMissingBitRateFromSizeAndWholeSeconds) {
  // 9.2 s round up to 10, and 10,000,000 × 8 / 10 = 8,000,000.
  EXPECT_EQ(Convert({.Streams = {Video(64, 48, "9.2")}}, 10'000'000)->BitsPerSecond, 8'000'000);
  // No video stream: the longest other stream gives the duration.
  const VideoMetaData audio_only = Convert({.Streams = {Audio("4")}}, 1000).value();
  EXPECT_EQ(audio_only.Width, 0);
  EXPECT_EQ(audio_only.DurationInSeconds, 4);
  EXPECT_EQ(audio_only.BitsPerSecond, 2000);
  EXPECT_EQ(audio_only.Size, 1000);
  EXPECT_EQ(audio_only.Name, "clip.MOV");
  // "inf" is read as a number above 0 and reaches the computation, which gives 0 for it.
  EXPECT_EQ(Convert({.Streams = {Video(64, 48, "inf")}})->BitsPerSecond, 0);
}

// The cases show that a zone without a colon gains one, that fractions are cut and not rounded
// (12.75 becomes 12), and that a zero offset is written as "Z". An empty creation_time in the
// container still replaces the stream's text; with no container tag at all, the stream's stays.
TEST_F(ConvertTest, TakesTheCreationDateOverTheContainersAndTheStreamsCreationTime) {
  struct Case {
    std::map<std::string, std::string> tags;
    const char* want;
  };
  for (const Case& c :
       {Case{{{"com.apple.quicktime.creationdate", "2024-05-01T10:11:12+0200"}},
             "2024-05-01T10:11:12+02:00"},
        Case{{{"com.apple.quicktime.creationdate", "2024-05-01T10:11:12.75-0530"}},
             "2024-05-01T10:11:12-05:30"},
        Case{{{"com.apple.quicktime.creationdate", "2024-05-01T10:11:12+00:00"}},
             "2024-05-01T10:11:12Z"},
        Case{{{"com.apple.quicktime.creationdate", "2024-05-01T10:11:12.5Z"},
              {"creation_time", "2020-01-01T00:00:00.000000Z"}},
             "2024-05-01T10:11:12Z"},
        Case{{{"creation_time", "2020-01-01T00:00:00.000000Z"}}, "2020-01-01T00:00:00.000000Z"},
        Case{{{"creation_time", ""}}, ""}, Case{{}, "from the stream"}}) {
    Stream s = Video(64, 48);
    s.Tags["creation_time"] = "from the stream";
    FFMpegData data{.Streams = {s}};
    data.Format.Tags = c.tags;
    EXPECT_EQ(Convert(data)->Timestamp, c.want) << c.want;
  }
  EXPECT_EQ(WithTags({}).Timestamp, "");

  FFMpegData bad;
  // The last five characters, " 2024", start with no sign, so only the RFC 3339 reading is tried
  // and its error is the one returned.
  bad.Format.Tags["com.apple.quicktime.creationdate"] = "1 May 2024";
  const auto failed = Convert(bad);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), R"(parsing time "1 May 2024" as RFC 3339: invalid syntax)");
}

TEST_F(ConvertTest, ReadsThePlaceFromTheLocationTags) {
  const VideoMetaData iso =
      WithTags({{"com.apple.quicktime.location.ISO6709", "+48.8577+002.2950+035.000/"}});
  ASSERT_TRUE(iso.GpsCoordinates);
  EXPECT_EQ(iso.GpsCoordinates->Latitude, static_cast<double>(48.8577f));
  EXPECT_EQ(iso.GpsCoordinates->Longitude, static_cast<double>(2.2950f));

  // Both values hold a valid position, so the result shows which tag wins. The leading "x" shows
  // that the position need not start the text.
  const VideoMetaData both = WithTags(
      {{"com.apple.quicktime.location.ISO6709", "+1+2/"}, {"location", "x-33.86+151.21/"}});
  EXPECT_EQ(both.GpsCoordinates->Latitude, static_cast<double>(-33.86f));
  EXPECT_EQ(both.GpsCoordinates->Longitude, static_cast<double>(151.21f));

  // Without the closing "/" the value is logged and ignored.
  EXPECT_FALSE(WithTags({{"location", "+48.85+002.29"}}).GpsCoordinates);
  EXPECT_NE(log_.Text().find("ignoring invalid iso6709 location tag: +48.85+002.29"),
            std::string::npos)
      << log_.Text();

  FFMpegData bad;
  // The pattern takes "+48.8.5" for a latitude, but it is no number: the conversion fails here,
  // where a value that does not match is merely logged.
  bad.Format.Tags["location"] = "+48.8.5+002.29/";
  const auto failed = Convert(bad);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), R"(parsing "+48.8.5": invalid syntax)");
}

TEST_F(ConvertTest, NamesTheDeviceFromEitherQuickTimeTag) {
  EXPECT_FALSE(WithTags({}).Device);
  // One tag is enough to create the device; the other part stays empty.
  const VideoMetaData make_only = WithTags({{"com.apple.quicktime.make", "Apple"}});
  ASSERT_TRUE(make_only.Device);
  EXPECT_EQ(make_only.Device->Maker, "Apple");
  EXPECT_EQ(make_only.Device->Model, "");
  const VideoMetaData both =
      WithTags({{"com.apple.quicktime.make", "Apple"}, {"com.apple.quicktime.model", "iPhone 15"}});
  EXPECT_EQ(both.Device->Model, "iPhone 15");
  // The conversion fills no codec.
  EXPECT_EQ(both.Codec, "");
}

}  // namespace
}  // namespace brendolax::platform
