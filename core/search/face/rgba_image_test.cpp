/*
 * Checks the drawing primitives by counting pixels of an exact colour on small blank images, and
 * the encoder by the signature in its output. A new image is all zero bytes, so a pixel that
 * differs from that was drawn.
 */
#include "core/search/face/rgba_image.h"

#include <gtest/gtest.h>

#include "core/search/face/bitmap_font.h"

namespace brendolax::face {
namespace {

int Count(const RgbaImage& img, const Rgba& colour) {
  int n = 0;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) n += img.At(x, y) == colour;
  }
  return n;
}

TEST(DrawPoint, SetsThePixelsWithinTwiceTheRadiusAndClipsAtTheEdge) {
  RgbaImage img(20, 20);
  DrawPoint(img, 10, 10, 3, kBlue);
  // Radius 3 gives the bound 6: the 5 × 5 square without its four corners, since 2² + 2² = 8 is
  // too far.
  EXPECT_EQ(Count(img, kBlue), 21);

  RgbaImage corner(20, 20);
  DrawPoint(corner, 0, 0, 3, kBlue);
  // (i, j) ≥ 0 with i² + j² ≤ 6.
  EXPECT_EQ(Count(corner, kBlue), 8);
}

TEST(DrawLine, DrawsAPlusShapedBrushAlongBresenhamsLine) {
  RgbaImage img(20, 20);
  DrawLine(img, 2, 5, 12, 5, kRed);
  // Eleven points, each with the pixels above and below, and one more at each end.
  EXPECT_EQ(Count(img, kRed), 11 * 3 + 2);
  RgbaImage diagonal(20, 20);
  DrawLine(diagonal, 0, 0, 5, 5, kRed);
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(diagonal.At(i, i), kRed) << i;
  // Far from the diagonal the initial zeros must survive.
  EXPECT_EQ(diagonal.At(5, 0), (Rgba{0, 0, 0, 0}));
}

TEST(DrawText, DrawsGlyphsFromTheBaselineAndReplacesWhatTheFontLacks) {
  RgbaImage newline(20, 20), replacement(20, 20);
  DrawText(newline, 2, 12, "\n", kWhite);
  // The three bytes are U+FFFD, the replacement character, in UTF-8.
  DrawText(replacement, 2, 12, "\xEF\xBF\xBD", kWhite);
  EXPECT_GT(Count(newline, kWhite), 0);
  EXPECT_EQ(newline.pixels, replacement.pixels);

  RgbaImage text(40, 20);
  DrawText(text, 0, 12, "Ag", kWhite);
  // 'A' stands on the baseline; 'g' reaches below it, inside its own 7-pixel cell.
  bool a_below = false, g_below = false;
  // Columns 0 to 6 belong to the first cell and 7 to 13 to the second; rows from 12 down lie below
  // the glyphs' ascent.
  for (int x = 0; x < 14; ++x) {
    for (int y = 12; y < 20; ++y) (x < 7 ? a_below : g_below) |= text.At(x, y) == kWhite;
  }
  EXPECT_FALSE(a_below);
  EXPECT_TRUE(g_below);
  EXPECT_NE(Glyph('A'), Glyph(U'é'));
}

TEST(EncodeWebP, WritesAWebPFile) {
  RgbaImage img(16, 8);
  auto webp = EncodeWebP(img, 90);
  ASSERT_TRUE(webp) << webp.error().Message();
  // This must be fatal, because the next line reads bytes 8 to 11, where a RIFF container names
  // its format.
  ASSERT_GT(webp->size(), 12u);
  EXPECT_EQ(std::string(webp->begin() + 8, webp->begin() + 12), "WEBP");
}

}  // namespace
}  // namespace brendolax::face
