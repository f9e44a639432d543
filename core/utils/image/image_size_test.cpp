/*
 * Table-driven checks of how the sides of a full-size image become those of a named
 * representation. One test runs sizes picked around the truncation, the clamps and the raising to
 * even, and the other expects an error for names outside the known four. No image is opened, so
 * libvips need not be started.
 */
#include "core/utils/image/image_size.h"

#include <gtest/gtest.h>

namespace brendolax::utils {
namespace {

TEST(CalculateWidthHeightTest, SizesEachRepresentation) {
  // For 250h, 4000 × 3000 gives 250 × 1.333 = 333, raised to 334, while 3 × 1001 gives 0.749,
  // which truncates to 0, is clamped to 1 and is raised to 2.
  const struct {
    int w, h;
    const char* name;
    ImageSize size;
  } cases[] = {
      {4000, 3000, "orig", {4000, 3000}},
      {4000, 3000, "250h", {334, 250}},
      {100, 80, "250h", {100, 80}},
      {3, 1001, "250h", {2, 250}},
      {101, 81, "250h", {102, 82}},
      {5, 0, "250h", {2, 0}},  // no height: the width clamps stay in bounds
      // WebP holds at most 16383 pixels a side, even sides included.
      {60000, 1, "250h", {16382, 2}},
      {20000, 250, "250h", {16382, 204}},
      {16383, 250, "250h", {16382, 250}},
      {16382, 250, "250h", {16382, 250}},
      {1, 60000, "250h", {2, 250}},
      {4000, 3000, "150sq", {250, 250}},
      {120, 90, "150sq", {90, 90}},
      {0, 0, "150sq", {250, 250}},
      {121, 91, "150sq", {91, 91}},
      {1920, 1080, "1920le", {1920, 1080}},
      {1919, 1079, "1920le", {1919, 1079}},
      {4032, 3024, "1920le", {1920, 1440}},
      {3024, 4032, "1920le", {1440, 1920}},
      {1921, 1081, "1920le", {1920, 1080}},
      {4000, 4000, "1920le", {1920, 1920}},
      {100000, 3, "1920le", {1920, 2}},
  };
  for (const auto& c : cases) {
    const auto size = CalculateWidthHeight(c.w, c.h, c.name);
    // A failed result has no size to read, so the test must stop here before the dereferences
    // below.
    ASSERT_TRUE(size) << c.name;
    EXPECT_EQ(size->width, c.size.width) << c.w << "x" << c.h << " " << c.name;
    EXPECT_EQ(size->height, c.size.height) << c.w << "x" << c.h << " " << c.name;
  }
}

TEST(CalculateWidthHeightTest, RefusesOtherNames) {
  // Names are matched exactly: a different case or an empty name is refused like an unknown one.
  for (const char* name : {"live_web", "live_orig", "1920LE", "", "150SQ"}) {
    const auto size = CalculateWidthHeight(4000, 3000, name);
    ASSERT_FALSE(size) << name;
    EXPECT_EQ(size.error().Message(), std::string(name) + " is not a recognized representation");
  }
}

}  // namespace
}  // namespace brendolax::utils
