/*
 * Feeds literal JSON to the decoder and checks the fields it fills, the inputs it refuses and the
 * frame rates computed from text. The decoder tests go through DecodeFFMpegData, while the frame
 * rate test sets the text on a Stream directly and needs no JSON.
 */
#include "core/platform/video/ffprobe_report.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brendolax::platform {
namespace {

TEST(DecodeFFMpegData, ReadsTheListedKeysOfAReport) {
  // The sample also holds keys with no field, such as "disposition", "displaymatrix" and "size",
  // which must not disturb the decode.
  const FFMpegData data = DecodeFFMpegData(R"({
    "streams": [
      {"index": 0, "codec_name": "h264", "codec_type": "video", "width": 1920, "height": 1080,
       "duration": "9.2", "avg_frame_rate": "30000/1001", "bit_rate": "41312",
       "disposition": {"default": 1}, "tags": {"creation_time": "2024-05-01T08:11:12Z"},
       "side_data_list": [{"side_data_type": "Display Matrix", "rotation": -90,
                           "displaymatrix": "\n00000000: 0 65536 0\n"}]},
      {"index": 1, "codec_type": "audio", "duration": "9.5", "bit_rate": null}
    ],
    "format": {"filename": "a.mov", "nb_streams": 2, "format_name": "mov,mp4",
               "size": "11124", "tags": {"com.apple.quicktime.make": "Apple"}}
  })")
                              .value();
  ASSERT_EQ(data.Streams.size(), 2u);
  const Stream& video = data.Streams[0];
  EXPECT_EQ(video.CodecName, "h264");
  EXPECT_EQ(video.Width, 1920);
  EXPECT_EQ(video.Height, 1080);
  EXPECT_EQ(video.Duration, "9.2");
  EXPECT_EQ(video.AvgFrameRate, "30000/1001");
  EXPECT_EQ(video.BitRate, 41312);
  EXPECT_EQ(video.Tags.at("creation_time"), "2024-05-01T08:11:12Z");
  ASSERT_EQ(video.SideDataList.size(), 1u);
  EXPECT_EQ(video.SideDataList[0].SideDataType, "Display Matrix");
  EXPECT_EQ(video.SideDataList[0].Rotation, -90);
  EXPECT_EQ(data.Streams[1].Index, 1);
  // The second stream's bit rate is null, which reads as absent and leaves the default of 0.
  EXPECT_EQ(data.Streams[1].BitRate, 0);
  EXPECT_EQ(data.Format.NbStreams, 2);
  EXPECT_EQ(data.Format.FormatName, "mov,mp4");
  EXPECT_EQ(data.Format.Tags.at("com.apple.quicktime.make"), "Apple");

  EXPECT_EQ(data.GetVideoStream()->Index, 0);
  EXPECT_EQ(data.GetAudioStream()->Index, 1);
  // An empty object is a valid report with no streams, so the decode succeeds and the query finds
  // none.
  EXPECT_FALSE(DecodeFFMpegData("{}")->GetVideoStream());
}

TEST(DecodeFFMpegData, AValueOfTheWrongTypeFailsTheWholeReport) {
  // The first two inputs are not JSON and the next two are not objects. The rest have one wrong
  // value each, among them a bit rate without quotes, one with a trailing space and an index just
  // above the 64-bit range.
  for (const char* json :
       {"", "not json", "[]", "null", R"({"streams": {}})", R"({"streams": [1]})",
        R"({"format": []})", R"({"streams": [{"width": "1920"}]})",
        R"({"streams": [{"width": 19.5}]})", R"({"streams": [{"index": 9223372036854775808}]})",
        R"({"streams": [{"codec_type": 1}]})", R"({"streams": [{"bit_rate": 41312}]})",
        R"({"streams": [{"bit_rate": "41312 "}]})", R"({"streams": [{"bit_rate": ""}]})",
        R"({"format": {"tags": {"encoder": 5}}})", R"({"format": {"tags": []}})",
        R"({"streams": [{"side_data_list": [{"rotation": "90"}]}]})"}) {
    EXPECT_FALSE(DecodeFFMpegData(json)) << json;
  }
}

TEST(Stream, GetFPSReadsTwoIntegersAroundOneSlash) {
  struct Case {
    const char* rate;
    double want;
  };
  // Signs are allowed on the numerator, so "-30/2" gives -15, but "+-3/1" has two and gives 0, as
  // do a fraction, a letter and a wrong number of slashes.
  for (const Case& c :
       {Case{"30/1", 30}, Case{"+30/2", 15}, Case{"-30/2", -15}, Case{"30", 0}, Case{"30/1/1", 0},
        Case{"29.97/1", 0}, Case{"", 0}, Case{"a/1", 0}, Case{"+-3/1", 0}}) {
    Stream s;
    s.AvgFrameRate = c.rate;
    EXPECT_EQ(s.GetFPS(), c.want) << c.rate;
  }
  Stream zero;
  zero.AvgFrameRate = "0/0";
  // NaN is not equal even to itself, so this case cannot be a row in the table above.
  EXPECT_TRUE(std::isnan(zero.GetFPS()));
}

}  // namespace
}  // namespace brendolax::platform
