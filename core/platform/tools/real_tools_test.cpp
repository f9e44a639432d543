// The installed tools on clips and images made here: the argument lists that the fakes
// check must also work with the real programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <vips/vips8>

#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/platform/testing/media_fixtures.h"
#include "core/platform/tools/preview.h"
#include "core/platform/tools/transcode.h"
#include "core/platform/tools/vips.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::platform {
namespace {

struct Size {
  int width, height;
  friend bool operator==(const Size&, const Size&) = default;
};

// Needs libvips to be initialised, which SetUp does. new_from_file throws when it can't open the
// file, and the test then fails.
Size ImageSize(const std::string& path) {
  const vips::VImage image = vips::VImage::new_from_file(path.c_str());
  return {image.width(), image.height()};
}

class RealToolsTest : public ::testing::Test {
 protected:
  // desktop_ is built from folder_ and log_, so both have to stay declared before it.
  RealToolsTest() : desktop_(log_.logger(), folder_.Join("cache")) {}
  void SetUp() override { ASSERT_TRUE(utils::InitVips()); }

  base::testing::TempFolder folder_;
  base::LogCapture log_;
  DesktopTools desktop_;
};

TEST_F(RealToolsTest, TranscodesAClipWithAudioToH264) {
  // The blank in the name checks that the path reaches the tool as one argument.
  const std::string clip = folder_.Join("with audio.mp4");
  ASSERT_TRUE(testing::MakeClip(clip, true));
  // The test does not make the folder "web", so the code under test has to.
  const std::string target = folder_.Join("web/v.mp4");
  auto task = TranscodeOriginalVideoH264AAC(desktop_, clip, target, 32, 0, 1);
  ASSERT_TRUE(task) << task.error().Message();
  // StartTask returns only after the tool has ended, so the target can be read right away.
  ASSERT_TRUE((*task)->StartTask()) << (*task)->Result();
  EXPECT_GT(base::testing::ReadFile(target).size(), 0u);
  // The stream is H.264: its sample entry names avc1.
  EXPECT_NE(base::testing::ReadFile(target).find("avc1"), std::string::npos);
}

TEST_F(RealToolsTest, CutsPreviewFramesOfASilentClipAtEachSize) {
  const std::string clip = folder_.Join("silent.mp4");
  ASSERT_TRUE(testing::MakeClip(clip, false));
  // Quality 85 adds a -q:v option and 0 leaves it out, so one run covers both cases.
  const ResizeSettingList settings{
      {{40, 40, 85, folder_.Join("sq.jpg")}, {64, 36, 0, folder_.Join("wide.jpg")}}};
  auto task = PrepareScaledVideoPreview(clip, settings, desktop_);
  ASSERT_TRUE(task) << task.error().Message();
  ASSERT_TRUE((*task)->StartTask()) << (*task)->Result();
  EXPECT_EQ(ImageSize(folder_.Join("sq.jpg")), (Size{40, 40}));
  EXPECT_EQ(ImageSize(folder_.Join("wide.jpg")), (Size{64, 36}));
}

TEST_F(RealToolsTest, VipsthumbnailCropsAJpegToWebp) {
  const std::string jpeg = folder_.Join("in.jpg");
  ASSERT_TRUE(testing::MakeJpeg(jpeg, 120, 80));
  const std::string target = folder_.Join("c/150sq/000042.webp");
  // The source is 120x80, so a square result shows that it was cropped and not merely shrunk.
  ASSERT_TRUE(VIPSResize(base::Context::Background(), jpeg, 50, 50, true, target, 85));
  EXPECT_EQ(ImageSize(target), (Size{50, 50}));
  // A WebP file is a RIFF container: "RIFF", four bytes of length, then "WEBP" at offset 8.
  EXPECT_EQ(base::testing::ReadFile(target).substr(8, 4), "WEBP");
}

TEST_F(RealToolsTest, VipsthumbnailWritesToAPathWithPercentSigns) {
  const std::string jpeg = folder_.Join("in.jpg");
  ASSERT_TRUE(testing::MakeJpeg(jpeg, 120, 80));
  // vipsthumbnail reads its output name as a pattern in which %s stands for the input's base name,
  // so a folder with percent signs has to come through literally.
  const std::string target = folder_.Join("data 100%s%n/c/000042.webp");
  // 60x40 is exactly half of 120x80, so the size is met without cropping.
  ASSERT_TRUE(VIPSResize(base::Context::Background(), jpeg, 60, 40, false, target, 85));
  EXPECT_EQ(ImageSize(target), (Size{60, 40}));
  // This is where the file would land if %s were replaced by "in", the base name of in.jpg.
  EXPECT_FALSE(std::filesystem::exists(folder_.Join("data 100in%n")));
}

}  // namespace
}  // namespace brendolax::platform
