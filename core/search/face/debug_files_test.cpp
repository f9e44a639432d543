/*
 * Checks the debug pictures on real files in temporary folders: their names, permissions, sizes
 * and a few telling pixels. Small generated images stand for photos, and lambdas stand for the
 * lookup that finds a medium's file. Failures are recognised by the start of their message, which
 * names the step that failed. The last cases cover the logged warning and the file name taken from
 * a path.
 */
#include "core/search/face/debug_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/ml/testing/model_platform.h"
#include "core/platform/resize/testing/image_fixtures.h"
#include "core/search/face/detection_image.h"
#include "core/search/face/private_files.h"
#include "core/search/face/testing/test_images.h"

namespace brendolax::face {
namespace {

using base::testing::TempFolder;

// Gives just the permission bits, or -1 when the file cannot be examined, so a missing file fails
// any comparison with an expected mode.
int Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// Creates the parent folders first, and writes JPEG data whatever extension the name has.
std::string WriteJpeg(const TempFolder& folder, const std::string& name, int w, int h) {
  const std::string path = folder.Join(name);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  testing::Uniform(w, h, 40, 40, 40).jpegsave(path.c_str());
  return path;
}

// On a photo 200 wide and 100 high this box spans x from 40 to 120 and has its top at y = 20: the
// vertical values are scaled by 200 too, not by the height.
RawFaceDetection LowQualityFace() {
  RawFaceDetection f;
  f.rectangle = utils::Rect(0.2, 0.1, 0.6, 0.4);
  f.low_quality = true;
  f.rejection_reason = "blur";
  f.landmarks.nose = {0.4, 0.35};
  return f;
}

TEST(MeasuresText, FormatsTheMeasuresAndAnInfiniteRatio) {
  RawFaceDetection f;
  f.confidence = 0.8765f;
  f.laplacian_var = 612;
  // 0.125 lies exactly between two results at two decimals and is printed as 0.12, the even one.
  f.count_bright = 0.125;
  EXPECT_EQ(MeasuresText(f, 40, 50),
            "conf: 0.877 r: 0.80 40x50 \nvar: 612 bright: 0.12 dark: 0.00");
  // The ratio is width over height, 40 / 50 = 0.80 above; a height of zero must print as infinity
  // and not fail.
  EXPECT_EQ(MeasuresText(f, 40, 0), "conf: 0.877 r: +Inf 40x0 \nvar: 612 bright: 0.12 dark: 0.00");
}

TEST(DrawFaceDetections, DrawsOverThePhotoAndWritesAPrivateWebPOfTheSameName) {
  TempFolder tmp;
  // The name says WebP but the content is JPEG, so reading has to go by the content.
  const std::string photo = WriteJpeg(tmp, "000123.webp", 200, 100);
  const std::vector<RawFaceDetection> faces = {LowQualityFace()};
  ASSERT_TRUE(DrawFaceDetections(faces, photo, tmp.Join("cache/face")));

  const std::string out = tmp.Join("cache/face/000123.webp");
  EXPECT_EQ(Mode(tmp.Join("cache/face")), 0700);
  EXPECT_EQ(Mode(out), 0600);
  const vips::VImage drawn = vips::VImage::new_from_file(out.c_str());
  EXPECT_EQ(drawn.width(), 200);
  EXPECT_EQ(drawn.height(), 100);
  // The red box's top edge at y = 20, from x = 40 to 120 (lossy, so only roughly red).
  const auto edge = testing::PixelAt(drawn, 80, 20);
  // The photo is a uniform grey of 40, so a strong red with little green can only come from the
  // drawn box.
  EXPECT_GT(edge[0], 180);
  EXPECT_LT(edge[1], 90);
  // "rej blur" in white, 15 pixels below the top edge.
  bool white = false;
  for (int x = 40; x < 100; ++x) {
    // Green tells the text apart: it is low in both the red box and the grey photo, and high only
    // in white. Scanning an area keeps the test independent of the exact letter shapes.
    for (int y = 26; y < 36; ++y) white |= testing::PixelAt(drawn, x, y)[1] > 200;
  }
  EXPECT_TRUE(white);
}

TEST(DrawFaceDetections, NamesTheFailingStep) {
  TempFolder tmp;
  const std::string junk = tmp.Write("junk.jpg", "not an image");
  const std::string photo = WriteJpeg(tmp, "p.jpg", 40, 40);
  // A plain file in the place of a parent folder makes creating the folder below it fail. That
  // case uses a readable photo, so the steps before it succeed.
  const std::string blocked = tmp.Write("blocked", "a file where a folder should be");
  struct Case {
    std::string image, folder, message_start;
  };
  const Case cases[] = {
      {tmp.Join("missing.jpg"), tmp.Join("out"), "failed to open image file: "},
      {junk, tmp.Join("out"), "failed to decode image: "},
      {photo, blocked + "/face", "failed to create face cache directory: "},
  };
  for (const Case& c : cases) {
    auto drawn = DrawFaceDetections({}, c.image, c.folder);
    ASSERT_FALSE(drawn) << c.message_start;
    EXPECT_TRUE(drawn.error().Message().starts_with(c.message_start)) << drawn.error().Message();
  }
}

TEST(WriteClusterToFiles, WritesEachFaceItCanAndSkipsMediaWithoutTheRepresentation) {
  TempFolder tmp;
  const std::string large = WriteJpeg(tmp, "1920le.jpg", 200, 100);
  Cluster cluster;
  for (int64_t id : {1, 2, 3}) {
    FaceDetection f;
    f.id = id;
    // Differs from the face id, so a mix-up of the two would show in the lookups or in the file
    // names.
    f.media_id = id * 10;
    f.rectangle = utils::Rect(0.1, 0.1, 0.3, 0.4);
    cluster.faces.push_back(f);
  }
  std::vector<std::string> asked;
  const RepresentationPath paths = [&](const base::Context&, int64_t media_id,
                                       std::string_view rep) -> std::optional<std::string> {
    asked.push_back(std::to_string(media_id) + " " + std::string(rep));
    // Only the second face has no image; the lookup for 30 afterwards shows that a skipped face
    // does not end the call.
    if (media_id == 20) return std::nullopt;
    return large;
  };
  const std::string folder = tmp.Join("cache/clusters/7");
  ASSERT_TRUE(WriteClusterToFiles({}, cluster, folder, paths));
  EXPECT_EQ(asked, (std::vector<std::string>{"10 1920le", "20 1920le", "30 1920le"}));
  EXPECT_EQ(Mode(folder), 0700);
  EXPECT_EQ(Mode(folder + "/face_1.jpg"), 0600);
  EXPECT_FALSE(std::filesystem::exists(folder + "/face_2.jpg"));
  const vips::VImage face = vips::VImage::new_from_file((folder + "/face_3.jpg").c_str());
  // The box is 0.2 wide and 0.3 high, both taken of 200: 40 by 60 pixels, with no margin added.
  EXPECT_EQ(face.width(), 40);
  EXPECT_EQ(face.height(), 60);

  const std::string junk = tmp.Write("junk.jpg", "junk");
  // Every lookup now leads to a file that is no image, so the first face already ends the call
  // with an error.
  auto bad = WriteClusterToFiles({}, cluster, folder,
                                 [&](auto&&...) -> std::optional<std::string> { return junk; });
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Message().starts_with("could not decode thumbnail image: "));
}

TEST(DebugImages, AreMadeFromTheUprightPhotoAndOnlyFromImages) {
  TempFolder tmp;
  // Stored 100 × 80 with its red quarter top left; shown (and searched for faces) as
  // 80 × 100, the quarter top right, where the face lies.
  const std::string turned = tmp.Join("turned.jpg");
  platform::testing::Save(platform::testing::MarkedPhoto(100, 80), turned, 6);
  const std::string drawing =
      tmp.Write("drawing.jpg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"/>)");
  RawFaceDetection raw;
  raw.rectangle = utils::Rect(0.5, 0.1, 0.7, 0.4);
  Cluster cluster;
  cluster.faces.push_back({.id = 4, .media_id = 1, .rectangle = raw.rectangle});

  ASSERT_TRUE(DrawFaceDetections(std::span(&raw, 1), turned, tmp.Join("face")));
  const vips::VImage drawn = vips::VImage::new_from_file(tmp.Join("face/turned.jpg").c_str());
  // The sides are swapped against the stored 100 × 80, so the boxes are drawn on the turned photo.
  EXPECT_EQ(drawn.width(), 80);
  EXPECT_EQ(drawn.height(), 100);

  // Builds a lookup that ignores its arguments and returns one fixed file; the name is captured by
  // value, so the lookup does not depend on the argument's lifetime.
  const auto path_of = [](const std::string& file) {
    return [file](auto&&...) -> std::optional<std::string> { return file; };
  };
  ASSERT_TRUE(WriteClusterToFiles({}, cluster, tmp.Join("clusters/1"), path_of(turned)));
  const vips::VImage face = vips::VImage::new_from_file(tmp.Join("clusters/1/face_4.jpg").c_str());
  // On the stored pixels the box would start at x = 50, where the red quarter ends, so a red
  // centre shows that the photo was turned before cutting.
  const auto centre = testing::PixelAt(face, face.width() / 2, face.height() / 2);
  EXPECT_GT(centre[0], 200) << "red";
  EXPECT_LT(centre[2], 60) << "not blue";

  // An SVG named like a photo never reaches libvips's SVG loader.
  auto refused = DrawFaceDetections(std::span(&raw, 1), drawing, tmp.Join("face"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Message().starts_with("failed to decode image: "));
  refused = WriteClusterToFiles({}, cluster, tmp.Join("clusters/2"), path_of(drawing));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Message().starts_with("could not decode thumbnail image: "));
}

TEST(SaveDetectionImage, WritesIntoTheCacheFolderOrLogsAWarning) {
  TempFolder tmp;
  // The platform needs a runner to be built, but drawing runs no model, so an empty answer will
  // do.
  ml::testing::FakeOnnxRunner unused(
      [](auto&&...) -> base::Result<platform::FloatRows> { return platform::FloatRows{}; });
  ml::testing::ModelPlatform host(unused, tmp.path());
  const std::string photo = WriteJpeg(tmp, "reps/55.jpg", 64, 64);
  const std::vector<RawFaceDetection> faces = {LowQualityFace()};
  base::LogCapture log;
  // The default logger is shared by the whole process, so it is kept here and put back before the
  // checks; otherwise later tests would log into this capture.
  const base::Logger before = base::DefaultLogger();
  base::SetDefaultLogger(log.logger());

  SaveDetectionImage(
      {}, host, [&](auto&&...) -> std::optional<std::string> { return photo; }, 5, "orig", faces);
  // This lookup finds no file, which must end in a warning. The call before it succeeds and leaves
  // the picture under the photo's own file name.
  SaveDetectionImage(
      {}, host, [](auto&&...) -> std::optional<std::string> { return {}; }, 5, "1920le", faces);
  base::SetDefaultLogger(before);

  EXPECT_TRUE(std::filesystem::exists(tmp.Join("face/55.jpg")));
  EXPECT_NE(log.Text().find("could not save debug image with face detections"), std::string::npos);
  EXPECT_NE(log.Text().find("could not get thumbnail path"), std::string::npos) << log.Text();
}

TEST(BaseName, TakesTheLastElement) {
  // A trailing slash is ignored, an empty path gives a dot, and a path of slashes alone gives one
  // slash.
  const std::pair<std::string, std::string> cases[] = {
      {"/a/b/000123.webp", "000123.webp"}, {"a/b/", "b"}, {"", "."}, {"///", "/"}, {"x", "x"}};
  for (const auto& [path, want] : cases) EXPECT_EQ(BaseName(path), want) << path;
}

}  // namespace
}  // namespace brendolax::face
