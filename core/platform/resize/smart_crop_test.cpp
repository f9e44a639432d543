/*
 * Tests the crop's size and its position separately. Sizes are compared exactly over several
 * aspects of one photo, while positions are only bounded, because the exact centre is libvips's
 * choice.
 */
#include "core/platform/resize/smart_crop.h"

#include <gtest/gtest.h>

#include "core/platform/resize/testing/image_fixtures.h"

namespace brendolax::platform {
namespace {

using testing::MarkedPhoto;
using vips::VImage;

// For 1:2 the height stays whole and the width is 300 * 1 / 2 = 150. The 4:3 case equals the
// photo's own aspect, so it takes the early return without a search.
TEST(FindBestCropTest, TakesTheLargestRegionOfTheAspect) {
  const VImage photo = MarkedPhoto(400, 300);
  const struct {
    int aw, ah, w, h;
  } cases[] = {
      {1, 1, 300, 300}, {250, 250, 300, 300}, {4, 1, 400, 100}, {1, 2, 150, 300}, {4, 3, 400, 300}};
  for (const auto& c : cases) {
    const auto crop = FindBestCrop(photo, c.aw, c.ah);
    ASSERT_TRUE(crop) << crop.error().Message();
    EXPECT_EQ(crop->width, c.w) << c.aw << ":" << c.ah;
    EXPECT_EQ(crop->height, c.h) << c.aw << ":" << c.ah;
    EXPECT_GE(crop->left, 0);
    EXPECT_GE(crop->top, 0);
    EXPECT_LE(crop->left + crop->width, 400);
    EXPECT_LE(crop->top + crop->height, 300);
  }
}

TEST(FindBestCropTest, CentresOnWhatDrawsTheEye) {
  // Flat grey with one saturated block near the right edge.
  VImage photo = VImage::black(400, 100).new_from_image(std::vector<double>{128, 128, 128});
  photo =
      photo.insert(VImage::black(40, 40).new_from_image(std::vector<double>{250, 10, 10}), 330, 30)
          .cast(VIPS_FORMAT_UCHAR)
          .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  // The crop is 100x100 and can move only sideways. The block covers columns 330 to 369, so the
  // two bounds below hold only when all of it is inside.
  const auto crop = FindBestCrop(photo, 1, 1);
  ASSERT_TRUE(crop);
  EXPECT_LE(crop->left, 330);
  EXPECT_GE(crop->left + crop->width, 370);
}

TEST(FindBestCropTest, RefusesAnAspectWithoutArea) {
  const VImage photo = MarkedPhoto(40, 30);
  for (const auto& [w, h] : {std::pair{0, 0}, {-5, -5}, {0, 10}}) {
    EXPECT_FALSE(FindBestCrop(photo, w, h)) << w << ":" << h;
  }
}

}  // namespace
}  // namespace brendolax::platform
