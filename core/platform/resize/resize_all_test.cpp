/*
 * Runs the whole scaling chain on generated photos and inspects the WebP files it leaves in a
 * temporary directory. Sizes are read back from the files, while captured log text shows which
 * steps ran. Further cases compare encoded bytes to check the quality range, and look at errors,
 * at outputs kept after a failure and at a context that has already ended.
 */
#include "core/platform/resize/resize_all.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/testing/log_capture.h"
#include "core/platform/resize/testing/image_fixtures.h"

namespace brendolax::platform {
namespace {

using testing::MarkedPhoto;
using testing::ReadWebPInfo;
using testing::WebPInfo;

class ResizeAllTest : public ::testing::Test {
 protected:
  ResizeSetting Setting(int w, int h, const std::string& name, int quality = 85) {
    return {w, h, quality, dir_.File(name)};
  }

  testing::TempDir dir_;
  base::LogCapture log_;
};

void ExpectWebP(const std::string& path, int width, int height) {
  const WebPInfo info = ReadWebPInfo(path);
  EXPECT_TRUE(info.webp) << path;
  EXPECT_EQ(info.width, width) << path;
  EXPECT_EQ(info.height, height) << path;
}

TEST_F(ResizeAllTest, WritesTheUploadSet) {
  // The shape of the upload set: the largest first, then a height, then a square.
  const std::vector<ResizeSetting> settings = {Setting(192, 144, "web/1920le.webp"),
                                               Setting(34, 25, "thumb/250h.webp"),
                                               Setting(15, 15, "sq/150sq.webp")};
  // The alpha band also takes the scaling through its premultiply and unpremultiply steps.
  ASSERT_TRUE(ResizeAll({}, MarkedPhoto(400, 300, /*alpha=*/true), settings, log_.logger()));
  // 400x300 has the setting's aspect, so both ratios are 0.48 and the box is filled exactly.
  ExpectWebP(dir_.File("web/1920le.webp"), 192, 144);
  ExpectWebP(dir_.File("thumb/250h.webp"), 33, 25);  // the width follows the height
  ExpectWebP(dir_.File("sq/150sq.webp"), 15, 15);
  // The first setting is not square here, so "smart crop done" can only come from the later square
  // one and not from the longer "first smart crop done".
  for (const char* step : {"done first resize", "done webp encode", "resize done",
                           "smart crop done", "subimage done"}) {
    EXPECT_NE(log_.Text().find(step), std::string::npos) << step;
  }
}

TEST_F(ResizeAllTest, ASquareFirstSettingIsCutNotSqueezed) {
  const std::vector<ResizeSetting> settings = {Setting(100, 100, "sq.webp"),
                                               Setting(60, 40, "later.webp")};
  ASSERT_TRUE(ResizeAll({}, MarkedPhoto(400, 300), settings, log_.logger()));
  // Without the cut, fitting 400x300 into 100x100 would give 100x75.
  ExpectWebP(dir_.File("sq.webp"), 100, 100);
  // Later settings start from the square first output.
  ExpectWebP(dir_.File("later.webp"), 40, 40);
  // This message is logged only when the first setting itself was cropped.
  EXPECT_NE(log_.Text().find("first smart crop done"), std::string::npos);
}

TEST_F(ResizeAllTest, ClampsTheQuality) {
  // A failed ASSERT leaves only this lambda, not the test; the byte comparisons below still run.
  const auto write = [&](int quality, const std::string& name) {
    ASSERT_TRUE(
        ResizeAll({}, MarkedPhoto(120, 90), {{Setting(60, 45, name, quality)}}, log_.logger()));
  };
  write(-5, "low.webp");
  write(0, "zero.webp");
  write(150, "high.webp");
  write(100, "hundred.webp");
  const auto bytes = [&](const char* name) { return testing::ReadBytes(dir_.File(name)); };
  // Equal bytes show that -5 was encoded as 0, and the next line that 150 was encoded as 100. This
  // relies on the encoder giving the same bytes for the same pixels and quality.
  EXPECT_EQ(bytes("low.webp"), bytes("zero.webp"));
  EXPECT_EQ(bytes("high.webp"), bytes("hundred.webp"));
  // Guards the two checks above, which would also pass if the quality never reached the encoder.
  EXPECT_NE(bytes("zero.webp"), bytes("hundred.webp"));
}

TEST_F(ResizeAllTest, ReportsTheSettingThatFailed) {
  const auto photo = MarkedPhoto(120, 90);
  // Equal sides make 0x0 a square setting, so it fails in the crop search before anything is
  // scaled.
  const auto empty_square = ResizeAll({}, photo, {{Setting(0, 0, "none.webp")}}, log_.logger());
  ASSERT_FALSE(empty_square);
  EXPECT_TRUE(empty_square.error().Message().starts_with("couldn't find crop for 0x0: "))
      << empty_square.error().Message();

  // A later setting of height 0 leaves nothing to encode; the outputs before it stay.
  const std::vector<ResizeSetting> settings = {Setting(60, 45, "first.webp"),
                                               Setting(50, 0, "flat.webp")};
  // Scaling to height 0 returns an empty image rather than an error, so the failure surfaces in
  // the encoder.
  const auto flat = ResizeAll({}, photo, settings, log_.logger());
  ASSERT_FALSE(flat);
  // The 50x0 in the message is the requested size, not a measured one.
  EXPECT_EQ(flat.error().Message(), "couldn't write 50x0 scaled image to " +
                                        dir_.File("flat.webp") +
                                        ": webp encode: the image is empty");
  ExpectWebP(dir_.File("first.webp"), 60, 45);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("flat.webp")));
}

TEST_F(ResizeAllTest, StopsWhenTheContextHasEnded) {
  // Cancelled before the call, so the test at the top of the first round already stops it.
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  cancel();
  const auto result =
      ResizeAll(ctx, MarkedPhoto(120, 90), {{Setting(60, 45, "a.webp")}}, log_.logger());
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().Is(base::ErrCanceled()));
  // An empty directory shows that no output and no temporary file was left there.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

}  // namespace
}  // namespace brendolax::platform
