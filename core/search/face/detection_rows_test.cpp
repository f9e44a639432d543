/*
 * Checks how model rows become judged faces, using hand-built rows and synthetic photos. Row
 * builds a face with plausible landmarks, and the tests change its box, confidence or single
 * values to trip a chosen rule; Transform runs the conversion and JudgeOne reduces a single result
 * to the fields compared. The main photo is 1000 pixels on its longer side, so one model pixel
 * stands for 1.5625 photo pixels.
 */
#include "core/search/face/detection_rows.h"

#include <gtest/gtest.h>

#include "core/base/testing/log_capture.h"
#include "core/search/face/testing/test_images.h"

namespace brendolax::face {
namespace {

// A row in model pixels: box centre and size, confidence, and level eyes with the nose
// between them, for a face of `w` × `h` model pixels about (cx, cy).
std::vector<float> Row(float cx, float cy, float w, float h, float conf) {
  // With w = 80 about cx = 320 the eyes fall at 300 and 340, well over the 10-pixel limit, and the
  // nose at 320 between them. The final 0 only fills the row to the required 16 values.
  return {cx,         cy, w,  h,          conf,       cx - w / 4, cy - h / 6, cx + w / 4,
          cy - h / 6, cx, cy, cx - w / 5, cy + h / 4, cx + w / 5, cy + h / 4, 0};
}

// `measured` tells whether the variance is non-zero, so a perfectly flat crop counts as unmeasured
// even though its sharpness was computed.
struct Judged {
  bool low_quality;
  std::optional<std::string> reason;
  bool measured;
};

class DetectionRowsTest : public ::testing::Test {
 protected:
  std::vector<RawFaceDetection> Transform(const platform::FloatRows& rows,
                                          const vips::VImage& image, bool debug) {
    auto faces = TransformYoloV5ResultToFaceDetections(rows, image, debug, log_.logger());
    EXPECT_TRUE(faces) << faces.error().Message();
    return faces.value_or(std::vector<RawFaceDetection>{});
  }
  Judged JudgeOne(std::vector<float> row, const vips::VImage& image, bool debug) {
    auto faces = Transform({row}, image, debug);
    EXPECT_EQ(faces.size(), 1u);
    if (faces.empty()) return {};
    return {faces[0].low_quality, faces[0].rejection_reason, faces[0].laplacian_var != 0};
  }

  base::LogCapture log_;
  // Sharp everywhere, so that only the rule under test can fail.
  vips::VImage sharp_ = testing::Checkerboard(1000, 500, 2);
};

// S = 1000, b = 1.5625: the box is 125 × 156.25 source pixels, ratio 0.8.
TEST_F(DetectionRowsTest, MapsBoxAndLandmarksToFractionsOfTheLongerSide) {
  std::vector<float> row = Row(320, 160, 80, 100, 0.9f);
  row[5] = 300, row[6] = 150;
  auto faces = Transform({row}, sharp_, false);
  ASSERT_EQ(faces.size(), 1u);
  const RawFaceDetection& f = faces[0];
  // (320 - 40) / 640 = 0.4375 and (160 - 50) / 640 = 0.171875: y is divided by 640 too, though the
  // photo is only 500 high.
  EXPECT_DOUBLE_EQ(f.rectangle.min.x, 0.4375);
  EXPECT_DOUBLE_EQ(f.rectangle.min.y, 0.171875);
  EXPECT_DOUBLE_EQ(f.rectangle.max.x, 0.5625);
  EXPECT_DOUBLE_EQ(f.rectangle.max.y, 0.328125);
  EXPECT_DOUBLE_EQ(f.landmarks.eye_left.x, 300.0 / 640);
  EXPECT_DOUBLE_EQ(f.landmarks.eye_left.y, 150.0 / 640);
  EXPECT_FLOAT_EQ(f.confidence, 0.9f);
  EXPECT_FALSE(f.low_quality);
  EXPECT_FALSE(f.rejection_reason);
  EXPECT_GT(f.laplacian_var, 600);
}

TEST_F(DetectionRowsTest, QualityRulesInOrderWithTheirReasons) {
  const vips::VImage blurred = testing::Uniform(1000, 500, 128, 128, 128);
  std::vector<float> nose_outside = Row(320, 160, 80, 100, 0.9f);
  // Index 9 is the nose's x; 380 lies beyond the right eye at 340.
  nose_outside[9] = 380;
  std::vector<float> eyes_close = Row(320, 160, 80, 100, 0.9f);
  // The eyes' x values are now 4 model pixels apart, under the limit of 10.
  eyes_close[5] = 318, eyes_close[7] = 322;
  struct Case {
    const char* name;
    std::vector<float> row;
    const vips::VImage* image;
    bool debug;
    Judged want;
  };
  // Cases in debug mode expect a string, empty for a good face; the others expect no reason at
  // all. The wide box, 187.5 × 156.25 photo pixels, breaks only the ratio rule at 1.2, and the
  // square one sits exactly on the allowed maximum of 1.
  const Case cases[] = {
      {"good", Row(320, 160, 80, 100, 0.9f), &sharp_, true, {false, "", true}},
      {"low confidence", Row(320, 160, 80, 100, 0.7f), &sharp_, false, {true, {}, false}},
      {"low confidence, debug", Row(320, 160, 80, 100, 0.7f), &sharp_, true, {true, "conf", true}},
      // 60 model pixels on a longer side of 1000 are 93.75 pixels.
      {"small", Row(320, 160, 60, 60, 0.9f), &sharp_, true, {true, "abs_size", true}},
      {"wide", Row(320, 160, 120, 100, 0.9f), &sharp_, true, {true, "asp_ratio", true}},
      {"square", Row(320, 160, 100, 100, 0.9f), &sharp_, true, {false, "", true}},
      {"nose outside the eyes", nose_outside, &sharp_, true, {true, "sideways", true}},
      {"eyes close together", eyes_close, &sharp_, false, {true, {}, false}},
      {"blurred", Row(320, 160, 80, 100, 0.9f), &blurred, false, {true, {}, false}},
      // The later failing rule's code replaces the earlier one.
      {"low confidence and blurred",
       Row(320, 160, 80, 100, 0.7f),
       &blurred,
       true,
       {true, "blur", false}},
  };
  for (const Case& c : cases) {
    const Judged got = JudgeOne(c.row, *c.image, c.debug);
    EXPECT_EQ(got.low_quality, c.want.low_quality) << c.name;
    EXPECT_EQ(got.reason, c.want.reason) << c.name;
    EXPECT_EQ(got.measured, c.want.measured) << c.name;
  }
}

TEST_F(DetectionRowsTest, SkipsRowsBelowTheFloorAndShortRows) {
  // The value in the confidence slot is 1, so only the length check can drop this row.
  std::vector<float> short_row(15, 1.0f);
  auto faces = Transform({Row(320, 160, 80, 100, 0.49f), short_row, Row(320, 160, 80, 100, 0.5f)},
                         sharp_, false);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_FLOAT_EQ(faces[0].confidence, 0.5f);
  EXPECT_NE(log_.Text().find("Invalid detection result"), std::string::npos) << log_.Text();
}

TEST_F(DetectionRowsTest, AFaceCropOfSixteenPixelsOrLessIsBlurred) {
  // On a 16-pixel photo every crop is 16 pixels or less: nothing is measured.
  auto faces = Transform({Row(320, 160, 150, 150, 0.9f)}, testing::Checkerboard(16, 16, 2), true);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0].laplacian_var, 0);
  // The box is 150 · 16 / 640 = 3.75 photo pixels wide, so the size rule fails first; its reason
  // is replaced because debug mode runs on to the sharpness rule.
  EXPECT_EQ(faces[0].rejection_reason, "blur");
}

}  // namespace
}  // namespace brendolax::face
