/*
 * Runs the detector against a fake model runner and then against the real runtime with a tiny
 * model of constant output. The fake keeps what the host is sent and answers with chosen rows, so
 * the tests can check the model name, the input, the number of faces and the error texts. The last
 * test is skipped where the tiny models are unavailable.
 */
#include "core/search/face/yolov5_face_recognizer.h"

#include <gtest/gtest.h>

#include "core/base/testing/log_capture.h"
#include "core/ml/model_files.h"
#include "core/ml/onnx_runner.h"
#include "core/ml/testing/model_platform.h"
#include "core/ml/testing/tiny_models.h"
#include "core/search/face/testing/test_images.h"

namespace brendolax::face {
namespace {

using ml::testing::FakeOnnxRunner;
using ml::testing::ModelPlatform;

// The box is given by centre and size: centre x 320 and width 80 put the left edge at 280, and 280
// / 640 = 0.4375, the min x expected in the last test.
const std::vector<float> kGoodRow = {320, 160, 80,  100, 0.9f, 300, 143, 340,
                                     143, 320, 160, 304, 185,  336, 185, 0};

TEST(Yolov5FaceRecognizer, RunsTheDetectorOnTheLetterboxedPhoto) {
  std::string model;
  std::vector<int64_t> shape;
  std::vector<uint8_t> input;
  FakeOnnxRunner runner([&](const std::string& m, std::span<const uint8_t> in,
                            std::span<const int64_t> s) -> base::Result<platform::FloatRows> {
    // The spans only view the detector's input, which is gone once RecognizeFace returns, so their
    // contents are copied for the checks below.
    model = m, shape.assign(s.begin(), s.end()), input.assign(in.begin(), in.end());
    return platform::FloatRows{kGoodRow,
                               {320, 160, 80, 100, 0.2f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  });
  ModelPlatform host(runner, "/nonexistent");
  base::LogCapture log;
  const Yolov5FaceRecognizer detector(host, log.logger(), false);

  auto faces = detector.RecognizeFace({}, testing::Checkerboard(1000, 500, 2));
  ASSERT_TRUE(faces) << faces.error().Message();
  EXPECT_EQ(model, "yolov5s");
  EXPECT_EQ(shape, (std::vector<int64_t>{640, 640, 3}));
  ASSERT_EQ(input.size(), 640u * 640 * 3);
  // Below the photo's 320 scaled rows lies the grey of the letterbox.
  EXPECT_EQ(input[(639 * 640 + 5) * 3], 114);
  // The second row has the same box but 0.2 where the good row has 0.9, and must yield no face at
  // all.
  ASSERT_EQ(faces->size(), 1u);
  EXPECT_FALSE((*faces)[0].low_quality);
  for (const char* line :
       {"Image prepared for ML", "Detection task finished", "Detection results decoded"}) {
    EXPECT_NE(log.Text().find(line), std::string::npos) << line;
  }
  EXPECT_EQ(detector.Model(), 1);
  EXPECT_EQ(detector.ScaledImageSize(), 640);
}

TEST(Yolov5FaceRecognizer, WrapsEachFailingStep) {
  FakeOnnxRunner failing(
      [](auto&&...) -> base::Result<platform::FloatRows> { return base::Error("boom"); });
  FakeOnnxRunner none(
      [](auto&&...) -> base::Result<platform::FloatRows> { return platform::FloatRows{}; });
  ModelPlatform failing_host(failing, "/nonexistent"), empty_host(none, "/nonexistent");
  base::LogCapture log;
  const vips::VImage photo = testing::Uniform(64, 48, 1, 2, 3);

  // A default-made image has no pixels and fails while being resized, before the runner is
  // reached.
  auto null_image = Yolov5FaceRecognizer(empty_host, log.logger(), false).RecognizeFace({}, {});
  ASSERT_FALSE(null_image);
  EXPECT_EQ(null_image.error().Message(),
            "failed to resize image: invalid image size width 0, height 0");

  auto run = Yolov5FaceRecognizer(failing_host, log.logger(), false).RecognizeFace({}, photo);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().Message(),
            "failed to start detection task via ONNX: failed to run ONNX model yolov5s: boom");

  auto empty = Yolov5FaceRecognizer(empty_host, log.logger(), false).RecognizeFace({}, photo);
  ASSERT_TRUE(empty) << empty.error().Message();
  EXPECT_TRUE(empty->empty());
  // The missing line shows that an empty answer returns early, though it counts as a success.
  EXPECT_EQ(log.Text().find("Detection results decoded"), std::string::npos);
}

TEST(Yolov5FaceRecognizer, DetectsThroughTheRealRunner) {
  if (const auto why = ml::testing::TinyModels::WhyUnavailable(); !why.empty()) GTEST_SKIP() << why;
  ml::testing::TinyModels models;
  std::string rows = "[[";
  // std::to_string writes 320 as 320.000000, which is still a valid JSON number; a comma goes
  // before each value but the first.
  for (size_t i = 0; i < kGoodRow.size(); ++i) rows += (i ? "," : "") + std::to_string(kGoodRow[i]);
  models.Make("constant", "yolov5sprepost.onnx",
              R"({"shape": [640, 640, 3], "rows": )" + rows + "]]}");
  ml::QuorvelOnnxRunner runner(ml::ModelLocator({}, models.folder()));
  ModelPlatform host(runner, models.folder());
  base::LogCapture log;
  auto faces = Yolov5FaceRecognizer(host, log.logger(), true)
                   .RecognizeFace({}, testing::Checkerboard(1000, 500, 2));
  ASSERT_TRUE(faces) << faces.error().Message();
  ASSERT_EQ(faces->size(), 1u);
  EXPECT_DOUBLE_EQ((*faces)[0].rectangle.min.x, 0.4375);
  // Debug mode is on here, and a usable face still carries no reason for rejection.
  EXPECT_EQ((*faces)[0].rejection_reason, "");
}

}  // namespace
}  // namespace brendolax::face
