/*
 * Checks the size arithmetic and the resampling on small synthetic photos. The size rules run from
 * a table of plain numbers, while the other two tests resample real images and look at their
 * dimensions, bands and format, so pixel values are not compared.
 */
#include "core/platform/resize/scale.h"

#include <gtest/gtest.h>

#include "core/platform/resize/testing/image_fixtures.h"

namespace brendolax::platform {
namespace {

using testing::MarkedPhoto;
using vips::VImage;

// Sides are rounded, not truncated: 3000x4000 into 250x250 is bound by its height, and 3000 * 250
// / 4000 = 187.5 gives a width of 188.
TEST(ComputeTargetSizeTest, FitsTheSourceIntoTheTarget) {
  const struct {
    int sw, sh, tw, th;
    utils::ImageSize want;
  } cases[] = {
      {4000, 3000, 1920, 1440, {1920, 1440}},
      {4000, 3000, 0, 250, {333, 250}},
      {4000, 3000, 1920, 0, {1920, 1440}},
      {4000, 3000, 0, 0, {1, 1}},
      {100, 50, 200, 200, {200, 100}},  // upscaled
      {1000, 3, 0, 1, {333, 1}},
      {3000, 4000, 250, 250, {188, 250}},
      {5000, 2, 100, 0, {100, 1}},  // never below one pixel
      {4000, 3000, -5, 250, {333, 250}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComputeTargetSize(c.sw, c.sh, c.tw, c.th), c.want)
        << c.sw << "x" << c.sh << " to " << c.tw << "x" << c.th;
  }
}

TEST(LanczosResizeTest, GivesExactlyTheAskedSize) {
  const VImage photo = MarkedPhoto(401, 299, /*alpha=*/true);
  // The sizes 333x7 and 1x299 scale the two axes by very different factors, and 800x600 enlarges
  // the photo.
  for (const auto& [w, h] : {std::pair{200, 149}, {1, 1}, {333, 7}, {800, 600}, {1, 299}}) {
    const auto resized = LanczosResize(photo, w, h);
    ASSERT_TRUE(resized) << resized.error().Message();
    const VImage& out = *resized;
    EXPECT_EQ(out.width(), w);
    EXPECT_EQ(out.height(), h);
    EXPECT_EQ(out.bands(), 4);
    EXPECT_EQ(out.format(), VIPS_FORMAT_UCHAR);
  }
}

TEST(ResizeToHeightTest, TheWidthFollowsTheAspect) {
  const VImage first = MarkedPhoto(192, 144);
  const auto out = ResizeToHeight(first, 25);
  ASSERT_TRUE(out);
  // 192 * 25 / 144 = 33.3, rounded to 33.
  EXPECT_EQ(out->width(), 33);
  EXPECT_EQ(out->height(), 25);
  EXPECT_TRUE(ResizeToHeight(first, 0)->is_null());
  EXPECT_TRUE(ResizeToHeight(first, -3)->is_null());
}

}  // namespace
}  // namespace brendolax::platform
