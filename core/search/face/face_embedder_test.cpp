/*
 * Tests the path from photo and detections to unit vectors: first ToUnitLength alone, then the
 * embedder with a fake model runner, and last with a real runner on tiny models. In the fixture
 * the fake runner checks the model name and input shape at each call, counts the calls and returns
 * whatever `answer_` gives at that moment, so a test steers the model by replacing `answer_`.
 * Saved crops go to a temporary cache folder, where their size and permissions are read back.
 */
#include "core/search/face/face_embedder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/ml/onnx_runner.h"
#include "core/ml/testing/model_platform.h"
#include "core/ml/testing/tiny_models.h"
#include "core/search/face/testing/test_images.h"

namespace brendolax::face {
namespace {

using ml::testing::FakeOnnxRunner;
using ml::testing::ModelPlatform;
using platform::FloatRows;

// The sum is kept in double, so that the check adds little rounding of its own to that of the
// 32-bit code under test.
double Length(const Embedding& v) {
  double sum = 0;
  for (const float x : v) sum += double{x} * x;
  return std::sqrt(sum);
}

// Returns the permission bits alone, without the file type, or -1 for a path that cannot be read,
// which no expected mode equals.
int Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// Two faces with level eyes on a 200-pixel photo.
std::vector<RawFaceDetection> TwoFaces() {
  // Each box is 0.3 by 0.4 of the side, or 60 × 80 pixels. The eyes share one y and lie 0.2 apart,
  // 40 pixels; the nose and mouth keep their defaults.
  std::vector<RawFaceDetection> faces(2);
  faces[0].rectangle = utils::Rect(0.1, 0.1, 0.4, 0.5);
  faces[1].rectangle = utils::Rect(0.5, 0.4, 0.8, 0.8);
  for (RawFaceDetection& f : faces) {
    f.landmarks.eye_left = {f.rectangle.min.x + 0.05, f.rectangle.min.y + 0.1};
    f.landmarks.eye_right = {f.rectangle.max.x - 0.05, f.rectangle.min.y + 0.1};
  }
  return faces;
}

TEST(ToUnitLength, ScalesTo1AndRefusesVectorsThatCannotBeStored) {
  auto unit = ToUnitLength(std::vector<float>(128, 1000.0f));
  ASSERT_TRUE(unit);
  EXPECT_NEAR(Length(*unit), 1.0, 1e-6);

  struct Case {
    std::vector<float> row;
    std::string message;
  };
  std::vector<float> with_nan(128, 1.0f);
  // One NaN is enough to make the whole sum, and so the norm, NaN.
  with_nan[3] = NAN;
  // The messages are compared in full. The vector of 64 ones has a usable length of 8, so it is
  // refused for its size alone.
  const Case cases[] = {
      {std::vector<float>(128, 0.0f), "embedding has no usable length (norm 0)"},
      {with_nan, "embedding has no usable length (norm NaN)"},
      {std::vector<float>(64, 1.0f), "embedding has 64 values, not 128"},
  };
  for (const Case& c : cases) {
    auto refused = ToUnitLength(c.row);
    ASSERT_FALSE(refused) << c.message;
    EXPECT_EQ(refused.error().Message(), c.message);
  }
}

class FaceEmbedderTest : public ::testing::Test {
 protected:
  // The lambda holds `this` and reads `answer_` when called, not when built. Members are
  // initialised in the order of their declaration, so `cache_` and `runner_` must stay declared
  // before `host_`, which takes both.
  FaceEmbedderTest()
      : runner_([this](const std::string& model, std::span<const uint8_t> input,
                       std::span<const int64_t> shape) -> base::Result<FloatRows> {
          ++runs_;
          EXPECT_EQ(model, "facenet");
          EXPECT_EQ(std::vector<int64_t>(shape.begin(), shape.end()),
                    (std::vector<int64_t>{112, 112, 3}));
          // Three bytes per pixel, 37632 in all, with no batch dimension in the shape.
          EXPECT_EQ(input.size(), 112u * 112 * 3);
          return answer_();
        }),
        host_(runner_, cache_.path()) {}

  base::Result<std::vector<Embedding>> Embed(bool debug, const vips::VImage& photo,
                                             const std::vector<RawFaceDetection>& faces) {
    return FaceEmbedder(host_, log_.logger(), debug).GenerateEmbeddings({}, photo, faces, 42);
  }

  base::testing::TempFolder cache_;
  base::LogCapture log_;
  int runs_ = 0;
  std::function<base::Result<FloatRows>()> answer_ = [] {
    return FloatRows{std::vector<float>(128, 3.0f)};
  };
  FakeOnnxRunner runner_;
  ModelPlatform host_;
  vips::VImage photo_ = testing::Checkerboard(200, 200, 4);
};

TEST_F(FaceEmbedderTest, OneUnitVectorPerFaceInOrder) {
  auto none = Embed(false, photo_, {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(runs_, 0);

  auto two = Embed(false, photo_, TwoFaces());
  ASSERT_TRUE(two) << two.error().Message();
  ASSERT_EQ(two->size(), 2u);
  for (const Embedding& e : *two) EXPECT_NEAR(Length(e), 1.0, 1e-6);
  EXPECT_EQ(runs_, 2);
}

TEST_F(FaceEmbedderTest, AFailingFaceEndsTheCallWithItsError) {
  struct Case {
    std::function<base::Result<FloatRows>()> answer;
    std::string message;
  };
  // Both faces would fail, yet each message names face 0: the first failure ends the call. The
  // answers fail at successive steps: the run itself, a missing row, then the checks of
  // ToUnitLength.
  const Case cases[] = {
      {[] { return base::Error("boom"); },
       "failed to start embedding task via ONNX for face 0: failed to run ONNX model facenet: "
       "boom"},
      {[] { return FloatRows{}; }, "embedding model gave no row for face 0"},
      {[] { return FloatRows{std::vector<float>(128, 0.0f)}; },
       "refused the embedding of face 0: embedding has no usable length (norm 0)"},
      {[] { return FloatRows{std::vector<float>(64, 1.0f)}; },
       "refused the embedding of face 0: embedding has 64 values, not 128"},
  };
  for (const Case& c : cases) {
    answer_ = c.answer;
    auto failed = Embed(false, photo_, TwoFaces());
    ASSERT_FALSE(failed) << c.message;
    EXPECT_EQ(failed.error().Message(), c.message);
  }
  // The photo's size is refused while cropping, so this error comes before any model run, and
  // `answer_` does not matter.
  auto empty_photo = Embed(false, vips::VImage(), TwoFaces());
  ASSERT_FALSE(empty_photo);
  EXPECT_EQ(empty_photo.error().Message(),
            "could not crop faces from image: invalid image size: width 0, height 0");
}

TEST_F(FaceEmbedderTest, DebugModeWritesEachScaledCropPrivately) {
  ASSERT_TRUE(Embed(true, photo_, TwoFaces()));
  const std::string folder = cache_.Join("face/embedding_crops");
  EXPECT_EQ(Mode(folder), 0700);
  for (const char* name : {"face_42_0.jpg", "face_42_1.jpg"}) {
    const std::string path = folder + "/" + name;
    EXPECT_EQ(Mode(path), 0600) << name;
    const vips::VImage crop = vips::VImage::new_from_file(path.c_str());
    EXPECT_EQ(crop.width(), 112);
    EXPECT_EQ(crop.height(), 112);
  }

  // The embedder asks for the cache folder in debug mode alone, and there its absence is an error
  // even though the vector does not depend on it.
  host_.FailCacheDirectory();
  auto no_cache = Embed(true, photo_, TwoFaces());
  ASSERT_FALSE(no_cache);
  EXPECT_EQ(no_cache.error().Message(), "could not get cache directory: no cache folder");
}

// The tiny embedder answers with the crop's first 128 bytes times a scale: whatever the
// scale, the stored vector is the same unit vector, and a black face has no direction.
TEST(FaceEmbedderRealRunner, VectorsDoNotDependOnTheModelsScale) {
  if (const auto why = ml::testing::TinyModels::WhyUnavailable(); !why.empty()) GTEST_SKIP() << why;
  ml::testing::TinyModels small, large;
  // The two models differ only in scale, 1 against 1000, so their raw answers differ a
  // thousandfold; dividing by the norm must cancel that.
  small.Make("embed", "mobilefacenet_pre.onnx", R"({"length": 128, "scale": 1})");
  large.Make("embed", "mobilefacenet_pre.onnx", R"({"length": 128, "scale": 1000})");
  base::LogCapture log;
  const vips::VImage photo = testing::Checkerboard(200, 200, 3);
  std::vector<Embedding> got[2];
  ml::testing::TinyModels* folders[] = {&small, &large};
  for (int i = 0; i < 2; ++i) {
    ml::QuorvelOnnxRunner runner(ml::ModelLocator({}, folders[i]->folder()));
    ModelPlatform host(runner, folders[i]->folder());
    auto e = FaceEmbedder(host, log.logger(), false).GenerateEmbeddings({}, photo, TwoFaces(), 1);
    ASSERT_TRUE(e) << e.error().Message();
    got[i] = *e;
  }
  ASSERT_EQ(got[0].size(), 2u);
  for (size_t f = 0; f < 2; ++f) {
    EXPECT_NEAR(Length(got[0][f]), 1.0, 1e-6);
    for (size_t k = 0; k < 128; ++k) EXPECT_NEAR(got[0][f][k], got[1][f][k], 1e-6);
  }

  ml::QuorvelOnnxRunner runner(ml::ModelLocator({}, small.folder()));
  ModelPlatform host(runner, small.folder());
  // A black photo gives crops of zero bytes, so the answer is all zeros and its norm is 0.
  auto black = FaceEmbedder(host, log.logger(), false)
                   .GenerateEmbeddings({}, testing::Uniform(200, 200, 0, 0, 0), TwoFaces(), 1);
  ASSERT_FALSE(black);
  EXPECT_EQ(black.error().Message(),
            "refused the embedding of face 0: embedding has no usable length (norm 0)");
}

}  // namespace
}  // namespace brendolax::face
