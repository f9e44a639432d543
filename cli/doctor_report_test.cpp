/*
 * Checks the text of records filled by hand, so no tool, disk or service is touched. Whole strings
 * are compared, which fixes padding, blanks and line breaks along with the words; a change of
 * layout in the report has to be repeated here.
 */
#include "cli/doctor_report.h"

#include <gtest/gtest.h>

namespace brendolax::cli {
namespace {

TEST(DoctorReport, SystemBlockLeavesOutWhatWasNotFound) {
  OSInfo info{.os = "linux",
              .arch = "amd64",
              .toolchain_version = "12.2.0",
              .cores = 8,
              .product_name = "Debian GNU/Linux",
              .product_version = "12",
              .kernel_version = "6.1.0-18-amd64"};
  // The label "g++" comes from ToolchainLabel() and not from the record, so this expectation holds
  // for builds whose toolchain has that name.
  EXPECT_EQ(info.String(),
            "🖥️  OS Information:\n"
            "  OS:       linux\n"
            "  Arch:     amd64\n"
            "  g++:      12.2.0\n"
            "  Cores:    8\n"
            "  Name:     Debian GNU/Linux\n"
            "  Version:  12\n"
            "  Kernel:   6.1.0-18-amd64\n");

  // Empty fields drop their whole row, label included, and the rows that remain keep their
  // padding.
  info.product_name.clear();
  info.product_version.clear();
  info.kernel_version.clear();
  EXPECT_EQ(info.String(),
            "🖥️  OS Information:\n"
            "  OS:       linux\n"
            "  Arch:     amd64\n"
            "  g++:      12.2.0\n"
            "  Cores:    8\n");
}

TEST(DoctorReport, EachRecordRendersItsForms) {
  // The texts are rendered while the table is built, and the loop below only compares. The disk
  // figures show the rounding: 123.456 becomes 123.46 and 24.97 becomes 25%. The ffmpeg case with
  // both a version and an error shows that the error wins and the version is dropped; 301, like
  // 503, gets the warning form, as only 200 counts as reached.
  const struct {
    const char* what;
    std::string text;
    std::string want;
  } cases[] = {
      {"disk",
       DiskSpaceInfo{.total_gb = 494.38, .available_gb = 123.456, .available_percent = 24.97}
           .String(),
       "💾 Disk Space:\n  Total:     494.38 GB\n  Available: 123.46 GB (25%)\n"},
      {"disk error", DiskSpaceInfo{.error = base::Error("statvfs /: permission denied")}.String(),
       "💾 Disk Space:\n  Error: statvfs /: permission denied\n"},
      {"reached",
       ConnectivityResult{.name = "brendolax API", .url = "https://x/v", .status_code = 200}
           .String(),
       "  ✅ brendolax API:  Able to reach https://x/v\n"},
      {"other status",
       ConnectivityResult{.name = "brendolax API", .url = "https://x/v", .status_code = 503}
           .String(),
       "  ⚠️ brendolax API:  Received status code 503 from https://x/v\n"},
      {"unreachable",
       ConnectivityResult{
           .name = "brendolax API", .url = "https://x/v", .error = base::Error("refused")}
           .String(),
       "  ❌ brendolax API:  Unable to reach https://x/v (refused)\n"},
      {"connectivity list",
       ConnectivityInfo{{{.name = "a", .url = "u", .status_code = 200},
                         {.name = "b", .url = "v", .status_code = 301}}}
           .String(),
       "🌐 Connectivity Check:\n  ✅ a:  Able to reach u\n  ⚠️ b:  Received "
       "status code 301 from v\n"},
      {"encoders",
       ToolStatus{.name = "ffmpeg", .version = "7.1", .supported = {"h264_vaapi", "libx264"}}
           .String(),
       "  ✅ ffmpeg (7.1) supported: h264_vaapi, libx264\n"},
      {"version only", ToolStatus{.name = "ffprobe", .version = "7.1"}.String(),
       "  ✅ ffprobe (7.1)\n"},
      {"tool error",
       ToolStatus{
           .name = "ffmpeg", .version = "7.1", .error = base::Error("no supported codecs found")}
           .String(),
       "  ❌ ffmpeg: no supported codecs found\n"},
      {"tools list",
       ProcessingToolsInfo{{{.name = "ffmpeg", .error = base::Error("missing")},
                            {.name = "ffprobe", .version = "5.1"}}}
           .String(),
       "🔧 Processing Tools:\n  ❌ ffmpeg: missing\n  ✅ ffprobe (5.1)\n"},
  };
  // EXPECT rather than ASSERT, so one wrong form does not hide the others; `what` names the row
  // that failed.
  for (const auto& c : cases) EXPECT_EQ(c.text, c.want) << c.what;
}

}  // namespace
}  // namespace brendolax::cli
