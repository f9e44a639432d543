/*
 * Checks the codec parser on a fixed sample, then runs the queries against a fake tool that prints
 * chosen text or fails. The sample serves both the parser tests and the encoder test, so a change
 * to its lines affects all of them. The probe tests also check which arguments reached the tool.
 */
#include "core/platform/tools/codecs.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/base/testing/log_capture.h"
#include "core/platform/testing/fake_tools.h"

namespace brendolax::platform {
namespace {

using Names = std::vector<std::string>;

// The vp6 line has no encoders list and must be skipped, while mpeg4 lacks only the decoders. The
// aac line names libx264 so that one encoder appears under two codecs.
constexpr const char* kCodecList =
    "Codecs:\n"
    " D..... = Decoding supported\n"
    " -------\n"
    " DEV.LS h264                 H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10 (decoders: h264 "
    "h264_v4l2m2m ) (encoders: libx264 libx264rgb h264_videotoolbox )\n"
    " DEV.L. mpeg4                MPEG-4 part 2 (encoders: mpeg4 )\n"
    " D.V.L. vp6                  On2 VP6\n"
    " DEA.L. aac                  AAC (Advanced Audio Coding) (decoders: aac aac_fixed ) "
    "(encoders: aac libx264 )\n";

TEST(ParseCodecs, TakesOnlyLinesWithAnEncodersList) {
  EXPECT_EQ(ParseCodecs(kCodecList),
            (std::vector<FFCodec>{{"DEV.LS",
                                   "h264",
                                   "H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10",
                                   {"h264", "h264_v4l2m2m"},
                                   {"libx264", "libx264rgb", "h264_videotoolbox"}},
                                  {"DEV.L.", "mpeg4", "MPEG-4 part 2", {}, {"mpeg4"}},
                                  {"DEA.L.",
                                   "aac",
                                   "AAC (Advanced Audio Coding)",
                                   {"aac", "aac_fixed"},
                                   {"aac", "libx264"}}}));
}

TEST(ParseCodecs, WritesACodecAsJsonWithItsFieldNames) {
  // Index 1 is mpeg4, because the legend lines leave no records. Its missing decoders must come
  // out as an empty array.
  const nlohmann::json json = ParseCodecs(kCodecList).at(1);
  EXPECT_EQ(json.dump(), R"({"codec":"mpeg4","decoders":[],"description":"MPEG-4 part 2",)"
                         R"("encoders":["mpeg4"],"flags":"DEV.L."})");
}

class CodecProbeTest : public ::testing::Test {
 protected:
  CodecProbeTest() : desktop_(log_.logger(), tools_.folder().Join("cache")) {}
  testing::FakeTools tools_;
  base::LogCapture log_;
  // Declared last because its constructor arguments use the two members above, and members are
  // initialised in declaration order.
  DesktopTools desktop_;
};

TEST_F(CodecProbeTest, EncodersFollowTheFixedOrderAndRepeatPerLine) {
  // The quoted EOF keeps the shell from expanding the text, and the list's final line break puts
  // the closing EOF on a line of its own.
  tools_.Install("ffmpeg", std::string("cat <<'EOF'\n") + kCodecList + "EOF");
  const auto encoders = GetSupportedEncoders(base::Context::Background(), desktop_);
  ASSERT_TRUE(encoders) << encoders.error().Message();
  // h264_videotoolbox comes first although the sample lists it last on its line; libx264rgb is no
  // match, since names are compared whole.
  EXPECT_EQ(*encoders, (Names{"h264_videotoolbox", "libx264", "libx264"}));
  EXPECT_EQ(tools_.Args("ffmpeg"), Names{"-codecs"});

  tools_.Install("ffmpeg", "exit 1");
  const auto failed = GetAvailableCodecs(base::Context::Background(), desktop_);
  ASSERT_FALSE(failed);
  // Searching backwards from position 0 tests for a prefix, leaving the command section after it
  // unchecked.
  EXPECT_EQ(failed.error().Message().rfind("ffmpeg-error: exit status 1\nexit_code:\n1", 0), 0u);
}

TEST_F(CodecProbeTest, VersionIsTheThirdWordOfTheFirstLine) {
  struct Case {
    const char* output;
    const char* version;  // or the error
  };
  // In the second case the double blank makes the third word empty, which is a success with empty
  // text. In the third the words on the next line do not count.
  for (const Case& c : {Case{"ffprobe version 7.1 Copyright (c) 2007-2024\nbuilt with gcc", "7.1"},
                        Case{"ffprobe version  7.1", ""},
                        Case{"ffprobe version\nx y z", "could not determine ffmpeg version"}}) {
    SCOPED_TRACE(c.output);
    tools_.Install("ffprobe", std::string("printf '%s' '") + c.output + "'");
    const auto version = GetFFMPEGVersion("ffprobe", base::Context::Background(), desktop_);
    EXPECT_EQ(version ? *version : version.error().Message(), c.version);
    EXPECT_EQ(tools_.Args("ffprobe"), Names{"-version"});
  }
}

}  // namespace
}  // namespace brendolax::platform
