/*
 * Runs the collectors against shell scripts installed as programs, the real file system and a fake
 * of the service, and compares their records, mostly in rendered form. The tool tests share a
 * fixture whose `desktop_` runs what was last installed in `tools_`, so they install a script and
 * then collect again, and the order of the steps is part of the test. Failures are looked for in
 * the `error` field or the text of a record, as the collectors do not fail themselves.
 */
#include "cli/doctor_collectors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "core/api/testing/fake_service.h"
#include "core/base/testing/log_capture.h"
#include "core/platform/testing/fake_tools.h"

namespace brendolax::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class DoctorToolsTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so `log_` and `tools_` must stay above
  // `desktop_`, which takes from both.
  DoctorToolsTest() : desktop_(log_.logger(), tools_.folder().Join("cache")) {}

  // An ffmpeg that prints its version line and then `codecs` for -codecs.
  void InstallFfmpeg(const std::string& codecs) const {
    // Only `-version` as the first argument gets the version line; a call with another one prints
    // `codecs`, which stands between single quotes in the script and so must not hold one itself.
    tools_.Install("ffmpeg",
                   "if [ \"$1\" = -version ]; then echo 'ffmpeg "
                   "version 7.1 Copyright'; exit 0; "
                   "fi\nprintf '%s\\n' '" +
                       codecs + "'");
  }

  const base::Context ctx_ = base::Context::Background();
  platform::testing::FakeTools tools_;
  base::LogCapture log_;
  platform::DesktopTools desktop_;
};

TEST_F(DoctorToolsTest, FfmpegNeedsAWantedEncoderAndFfprobeStandsOnItsOwn) {
  // The line offers libx264 first, yet the report names h264_vaapi first, and libx264rgb, which
  // merely begins like a wanted name, is left out.
  InstallFfmpeg(
      " DEV.LS h264   H.264 (decoders: h264 ) (encoders: libx264 "
      "h264_vaapi libx264rgb )");
  ProcessingToolsInfo found = CollectProcessingTools(ctx_, desktop_);
  ASSERT_EQ(found.tools.size(), 2u);
  EXPECT_EQ(found.tools[0].String(), "  ✅ ffmpeg (7.1) supported: h264_vaapi, libx264\n");
  EXPECT_EQ(found.tools[1].name, "ffprobe");
  EXPECT_TRUE(found.tools[1].error) << "ffprobe is not installed";

  InstallFfmpeg(" DEV.L. mpeg4   MPEG-4 part 2 (encoders: mpeg4 )");
  tools_.Install("ffprobe", "echo 'ffprobe version 7.1 Copyright'");
  found = CollectProcessingTools(ctx_, desktop_);
  EXPECT_EQ(found.tools[0].String(), "  ❌ ffmpeg: no supported codecs found\n");
  EXPECT_EQ(found.tools[1].String(), "  ✅ ffprobe (7.1)\n");

  // The version call succeeds and the codec call exits with 3; the record then carries the error
  // alone, without the 7.1 the script offers.
  tools_.Install("ffmpeg",
                 "if [ \"$1\" = -version ]; then echo 'ffmpeg "
                 "version 7.1'; exit 0; fi\nexit 3");
  found = CollectProcessingTools(ctx_, desktop_);
  ASSERT_TRUE(found.tools[0].error);
  EXPECT_THAT(found.tools[0].error->Message(), StartsWith("error retrieving video codecs: "));
  EXPECT_TRUE(found.tools[0].version.empty());
}

TEST_F(DoctorToolsTest, KernelVersionIsTrimmedOrSaysItIsUnknown) {
  // Has to come before the script is installed, as this is the case of a missing uname.
  EXPECT_EQ(KernelVersion(ctx_, desktop_), kKernelUnknown);
  tools_.Install("uname", "printf '  6.1.0-18-amd64\\n'");
  EXPECT_EQ(KernelVersion(ctx_, desktop_), "6.1.0-18-amd64");
  EXPECT_EQ(tools_.Args("uname"), std::vector<std::string>{"-r"});

  const OSInfo os = CollectOSInfo(ctx_, desktop_);
  EXPECT_EQ(os.kernel_version, "6.1.0-18-amd64");
  EXPECT_EQ(os.os, "linux");
  EXPECT_GE(os.cores, 1);
}

TEST(DoctorDiskSpace, FiguresOfARealFileSystemOrTheError) {
  const DiskSpaceInfo root = CollectDiskSpace("/");
  ASSERT_FALSE(root.error) << root.error->Message();
  EXPECT_GT(root.total_gb, 0);
  EXPECT_LE(root.available_gb, root.total_gb);
  EXPECT_NEAR(root.available_percent, root.available_gb / root.total_gb * 100, 1e-9);

  const DiskSpaceInfo missing = CollectDiskSpace("/no/such/folder");
  ASSERT_TRUE(missing.error);
  EXPECT_THAT(missing.String(), HasSubstr("  Error: statvfs /no/such/folder: "));
  EXPECT_EQ(missing.total_gb, 0);
}

TEST(DoctorConnectivity, StatusCodeOrTheFailureWithinTheTimeOut) {
  api::testing::FakeService service;
  const base::Context ctx = base::Context::Background();

  ConnectivityInfo info = CollectConnectivity(ctx, service.BaseUrl());
  ASSERT_EQ(info.results.size(), 1u);
  EXPECT_EQ(info.results[0].String(),
            "  ✅ brendolax API:  Able to reach " + service.BaseUrl() + "/api/v1/version\n");

  // An answer other than 200 is no error: the record keeps the code and renders as a warning.
  service.SetReply("GET", "/api/v1/version", api::testing::FakeReply{.status = 503});
  info = CollectConnectivity(ctx, service.BaseUrl());
  EXPECT_EQ(info.results[0].String(), "  ⚠️ brendolax API:  Received status code 503 from " +
                                          service.BaseUrl() + "/api/v1/version\n");

  service.SetReply("GET", "/api/v1/version",
                   api::testing::FakeReply{.delay = std::chrono::seconds(5)});
  // The fake answers after 5 s and the limit is 200 ms; the bound of 3 s leaves a slow machine
  // room and still fails a collector that waits for the answer.
  const auto started = std::chrono::steady_clock::now();
  info = CollectConnectivity(ctx, service.BaseUrl(), std::chrono::milliseconds(200));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  ASSERT_TRUE(info.results[0].error);
  EXPECT_EQ(info.results[0].status_code, 0);
  EXPECT_THAT(info.results[0].String(), StartsWith("  ❌ brendolax API:  Unable to reach "));
}

}  // namespace
}  // namespace brendolax::cli
