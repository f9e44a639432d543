/*
 * Checks GetVideoMetaData from the reference to the finished metadata, mostly against a scripted
 * ffprobe whose output, exit code and recorded arguments the tests control. A plain path must
 * reach the probe as an argument, while a zip member must arrive through its standard input. The
 * failure cases pin the error text of each stage: finding the file, running the probe and decoding
 * its report. The last test runs the installed ffprobe on a generated clip, so it also depends on
 * the tools of the machine.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/platform/desktop/desktop_platform.h"
#include "core/platform/testing/fake_tools.h"
#include "core/platform/testing/media_fixtures.h"
#include "core/platform/testing/zip_fixture.h"

namespace brendolax::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The stored frame is 1920 by 1080 with a rotation of 90 degrees, so the metadata must show it as
// 1080 by 1920. The report carries neither a size nor a bit rate.
constexpr std::string_view kReport =
    R"({"streams":[{"codec_type":"video","width":1920,"height":1080,"duration":"9.2",)"
    R"("avg_frame_rate":"30/1","side_data_list":[{"side_data_type":"Display Matrix","rotation":90}]}],)"
    R"("format":{"tags":{"com.apple.quicktime.model":"iPhone 15"}}})";

// The members are built in the order declared, and the platform's constructor arguments use
// folder_ and log_, so platform_ must stay below them. It is also destroyed before them.
class GetVideoMetaDataTest : public ::testing::Test {
 protected:
  GetVideoMetaDataTest()
      : platform_(NewDesktopPlatform("cli", folder_.Join("data"), log_.logger(), true)) {}

  // An ffprobe that prints the report and, on its standard error, a message that is no
  // part of it.
  void InstallReportingProbe() const {
    // The script saves its standard input beside itself as "$0.stdin", which lets a test compare
    // the streamed bytes. The report sits in single quotes and so must not contain one. The
    // warning on standard error would spoil the JSON if the two streams were merged.
    tools_.Install("ffprobe", "cat > \"$0.stdin\"; printf '%s' '" + std::string(kReport) +
                                  "'; echo 'a warning' >&2");
  }

  testing::FakeTools tools_;
  base::testing::TempFolder folder_;
  base::LogCapture log_;
  std::shared_ptr<DesktopPlatform> platform_;
};

TEST_F(GetVideoMetaDataTest, ProbesAFileByPathAndDecodesOnlyTheStandardOutput) {
  InstallReportingProbe();
  // The content is no real video, as the script never looks at it; only the length counts.
  // 10,000,000 bytes are 80,000,000 bits, and the rate expected below equals that over 10 seconds,
  // not over the report's 9.2.
  const std::string clip = folder_.Write("v/clip.MOV", std::string(10'000'000, 'x'));
  const VideoMetaData meta = platform_->GetVideoMetaData(clip).value();
  EXPECT_THAT(tools_.Args("ffprobe"), ElementsAre("-v", "quiet", "-print_format", "json",
                                                  "-show_format", "-show_streams", clip));
  EXPECT_EQ(meta.Name, "clip.MOV");
  EXPECT_EQ(meta.Size, 10'000'000);
  EXPECT_EQ(meta.Width, 1080);
  EXPECT_EQ(meta.Height, 1920);
  EXPECT_EQ(meta.Fps, 30);
  EXPECT_EQ(meta.BitsPerSecond, 8'000'000);
  EXPECT_EQ(meta.Device->Model, "iPhone 15");
}

TEST_F(GetVideoMetaDataTest, StreamsAZipMemberIntoTheProbe) {
  InstallReportingProbe();
  const std::string archive = folder_.Join("t.zip");
  testing::WriteZip(archive, {{"Takeout/clip.mp4", "the member's bytes"}});
  const VideoMetaData meta = platform_->GetVideoMetaData(archive + "/Takeout/clip.mp4").value();
  // The arguments name only the pipe, never the archive, since ffprobe cannot open a path that
  // leads into a zip file.
  EXPECT_THAT(tools_.Args("ffprobe"), ElementsAre("-v", "quiet", "-print_format", "json",
                                                  "-show_format", "-show_streams", "-i", "pipe:0"));
  EXPECT_EQ(base::testing::ReadFile(tools_.PathOf("ffprobe") + ".stdin"), "the member's bytes");
  // The size is that of the member's content, 18 bytes, not of the archive around it.
  EXPECT_EQ(meta.Size, 18);
  EXPECT_EQ(meta.Name, "clip.mp4");
}

TEST_F(GetVideoMetaDataTest, ReportsWhyAVideoCouldNotBeProbed) {
  const std::string missing = folder_.Join("gone.mp4");
  const auto gone = platform_->GetVideoMetaData(missing);
  ASSERT_FALSE(gone);
  // The item is looked up before the probe is started, so a missing file gives the stat error and
  // ffprobe is never run.
  EXPECT_EQ(gone.error().Message(), "stat " + missing + ": no such file or directory");
  EXPECT_FALSE(tools_.Ran("ffprobe"));

  const std::string clip = folder_.Write("clip.mp4", "x");
  tools_.Install("ffprobe", "echo 'moov atom not found' >&2; exit 1");
  const auto failed = platform_->GetVideoMetaData(clip);
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error().Message(), HasSubstr("exit_code:\n1"));
  EXPECT_THAT(failed.error().Message(), HasSubstr("stderr:\nmoov atom not found"));

  // Standard output holds JSON that breaks off, while standard error holds a complete object.
  // Decoding must fail, which it would not if standard error were read instead.
  tools_.Install("ffprobe", "echo '{\"streams\": [' ; echo '{}' >&2");
  const auto undecodable = platform_->GetVideoMetaData(clip);
  ASSERT_FALSE(undecodable);
  EXPECT_THAT(undecodable.error().Message(),
              HasSubstr("error unmarshalling json for " + clip + " : "));

  const std::string archive = folder_.Join("t.zip");
  testing::WriteZip(archive, {{"clip.mp4", "x"}});
  tools_.Install("ffprobe", "exit 1");
  const auto member = platform_->GetVideoMetaData(archive + "/clip.mp4");
  ASSERT_FALSE(member);
  EXPECT_THAT(member.error().Message(), HasSubstr("call to ffmpeg failed: "));
  // This script drains its input and exits with 0, so the run itself succeeds and only decoding
  // can fail. The error names the member by its file name, not by its path through the archive.
  tools_.Install("ffprobe", "cat > /dev/null; echo 'no report'");
  const auto member_undecodable = platform_->GetVideoMetaData(archive + "/clip.mp4");
  ASSERT_FALSE(member_undecodable);
  EXPECT_THAT(member_undecodable.error().Message(),
              HasSubstr("error unmarshalling json for clip.mp4 : "));
}

// The installed ffprobe, on a clip made here, by path and through a zip archive.
TEST(GetVideoMetaData, ReadsAClipWithTheInstalledProbe) {
  base::testing::TempFolder folder;
  base::LogCapture log;
  const auto platform = NewDesktopPlatform("cli", folder.Join("data"), log.logger(), true);
  const std::string clip = folder.Join("clip.mov");
  ASSERT_TRUE(
      testing::MakeClip(clip, true,
                        {"com.apple.quicktime.make=Apple", "com.apple.quicktime.model=iPhone 15",
                         "com.apple.quicktime.location.ISO6709=+48.8577+002.2950+035.000/",
                         "com.apple.quicktime.creationdate=2024-05-01T10:11:12+0200"}));
  const VideoMetaData meta = platform->GetVideoMetaData(clip).value();
  EXPECT_EQ(meta.Width, 64);
  EXPECT_EQ(meta.Height, 48);
  EXPECT_EQ(meta.Fps, 10);
  EXPECT_NEAR(meta.DurationInSeconds, 0.5, 0.05);
  EXPECT_GT(meta.BitsPerSecond, 0);
  EXPECT_EQ(meta.Size, static_cast<int64_t>(base::testing::ReadFile(clip).size()));
  // The tag's offset +0200 comes back as +02:00, the form RFC 3339 requires.
  EXPECT_EQ(meta.Timestamp, "2024-05-01T10:11:12+02:00");
  EXPECT_EQ(meta.Device->Maker, "Apple");
  EXPECT_EQ(meta.Device->Model, "iPhone 15");
  EXPECT_NEAR(meta.GpsCoordinates->Latitude, 48.8577, 1e-4);

  const std::string archive = folder.Join("t.zip");
  // The member holds the same bytes as the clip on disk, so both routes must agree on size, width
  // and model.
  testing::WriteZip(archive, {{"DCIM/clip.mov", base::testing::ReadFile(clip)}});
  const VideoMetaData member = platform->GetVideoMetaData(archive + "/DCIM/clip.mov").value();
  EXPECT_EQ(member.Width, 64);
  EXPECT_EQ(member.Size, meta.Size);
  EXPECT_EQ(member.Device->Model, "iPhone 15");
}

}  // namespace
}  // namespace brendolax::platform
