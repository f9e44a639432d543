#include "core/search/face/rotated_crop.h"

#include <gtest/gtest.h>

#include "core/search/face/testing/test_images.h"

namespace brendolax::face {
namespace {

constexpr int kSide = 200;

// Red is the column and green the row, so a crop's pixel tells where it came from.
vips::VImage Gradient() {
  std::vector<uint8_t> rgb(size_t{3} * kSide * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * kSide + x) * 3];
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 0;
    }
  }
  return testing::FromRgb(rgb, kSide, kSide);
}

// A face with its box and eyes given in pixels of the 200-pixel photo.
RawFaceDetection Face(double x0, double y0, double x1, double y1, RelativePoint left_eye,
                      RelativePoint right_eye) {
  RawFaceDetection f;
  f.rectangle = utils::Rect(x0 / kSide, y0 / kSide, x1 / kSide, y1 / kSide);
  f.landmarks.eye_left = {left_eye.x / kSide, left_eye.y / kSide};
  f.landmarks.eye_right = {right_eye.x / kSide, right_eye.y / kSide};
  return f;
}

struct Expected {
  int width, height, source_x, source_y;
};

// Level eyes: the crop is the square of half-side max(60, 80) / 2.4 about the face centre
// of the first, clamped crop; at the left edge that centre lies off the first crop's.
TEST(CropRotatedFacesFromImage, LevelEyesCutTheFaceSquareAboutTheBoxCentre) {
  const RawFaceDetection inside = Face(50, 50, 110, 130, {60, 70}, {100, 70});
  const RawFaceDetection at_left_edge = Face(-20, 50, 40, 130, {-10, 70}, {30, 70});
  const std::vector<RawFaceDetection> faces = {inside, at_left_edge};
  auto crops = CropRotatedFacesFromImage(Gradient(), faces);
  ASSERT_TRUE(crops) << crops.error().Message();
  const Expected want[] = {{67, 67, 46, 56}, {43, 67, 0, 56}};
  for (size_t i = 0; i < 2; ++i) {
    const vips::VImage& c = (*crops)[i];
    EXPECT_EQ(c.width(), want[i].width) << i;
    EXPECT_EQ(c.height(), want[i].height) << i;
    const auto p = testing::PixelAt(c, 0, 0);
    EXPECT_EQ(p[0], want[i].source_x) << i;
    EXPECT_EQ(p[1], want[i].source_y) << i;
  }
}

// The right eye lower than the left: turning counter-clockwise brings them level.
TEST(CropRotatedFacesFromImage, TurnsTheEyeLineHorizontal) {
  vips::VImage photo = testing::Uniform(kSide, kSide, 255, 255, 255).copy_memory();
  const std::vector<double> black = {0, 0, 0};
  photo.draw_circle(black, 80, 80, 3, vips::VImage::option()->set("fill", true));
  photo.draw_circle(black, 120, 100, 3, vips::VImage::option()->set("fill", true));
  const std::vector<RawFaceDetection> faces = {Face(60, 60, 140, 140, {80, 80}, {120, 100})};
  auto crops = CropRotatedFacesFromImage(photo, faces);
  ASSERT_TRUE(crops) << crops.error().Message();
  const vips::VImage c = (*crops)[0].copy_memory();

  // The mean row of the dark, covered pixels in each half.
  double rows[2] = {0, 0}, counts[2] = {0, 0};
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      const std::vector<double> p = c.getpoint(x, y);
      if (p[3] > 200 && p[0] < 100) {
        const int half = x < c.width() / 2 ? 0 : 1;
        rows[half] += y, counts[half] += 1;
      }
    }
  }
  ASSERT_GT(counts[0], 0);
  ASSERT_GT(counts[1], 0);
  EXPECT_NEAR(rows[0] / counts[0], rows[1] / counts[1], 1.0);
}

TEST(CropRotatedFacesFromImage, RefusesAnEmptyPhotoAndGivesNothingForAFaceOutsideIt) {
  auto empty = CropRotatedFacesFromImage(vips::VImage(), {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message(), "invalid image size: width 0, height 0");

  const std::vector<RawFaceDetection> outside = {Face(400, 400, 460, 480, {410, 420}, {450, 420})};
  auto crops = CropRotatedFacesFromImage(Gradient(), outside);
  ASSERT_TRUE(crops) << crops.error().Message();
  EXPECT_TRUE((*crops)[0].is_null());
}

}  // namespace
}  // namespace brendolax::face
