/*
 * Checks the path from a source image to the model's bytes on small synthetic images: cropping
 * boxes, scaling into the grey square and packing RGB. Solid colours make the expected pixels
 * exact, since resampling a uniform area leaves its colour alone, so the tests can probe the last
 * image row or column and the first grey one beside it. The fixture starts libvips before a test
 * builds its images.
 */
#include "core/utils/image/model_input.h"

#include <gtest/gtest.h>

#include "core/utils/image/face_crop.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::utils {
namespace {

using vips::VImage;

// Supplies the images and pixel reads the tests share. Tests call libvips directly before they
// reach ResizeForML, so they can't rely on its own InitVips call; repeating the call for each test
// is cheap because the start happens once per process.
class ImageTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InitVips()); }

  // An opaque image of one colour.
  static VImage Solid(int width, int height, std::vector<double> rgb) {
    // The black image only lends its size; the constants set the band count and values. With the
    // sRGB tag and three bands, ToSRGB8 passes the pixels through without a colour conversion.
    return VImage::black(width, height)
        .new_from_image(rgb)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  }

  static std::vector<double> Pixel(const VImage& image, int x, int y) {
    return image.getpoint(x, y);
  }
};

// Padding has four bands with alpha 255, because ResizeForML adds an opaque alpha band before it
// embeds the image.
const std::vector<double> kGrey = {114, 114, 114, 255};

// 1280 × 720 to 640 gives 720 × 640 / 1280 = 360 rows, so 359 and 360 lie on either side of the
// edge.
TEST_F(ImageTest, ResizeForMLScalesLandscapeIntoTheTopOfAGreySquare) {
  const auto input = ResizeForML(Solid(1280, 720, {200, 10, 10}), 640);
  ASSERT_TRUE(input);
  EXPECT_EQ(input->width(), 640);
  EXPECT_EQ(input->height(), 640);
  EXPECT_EQ(input->bands(), 4);
  EXPECT_EQ(input->format(), VIPS_FORMAT_UCHAR);
  // Rows 0 to 359 hold the image, rows 360 to 639 are grey.
  for (const int x : {0, 320, 639}) {
    EXPECT_EQ(Pixel(*input, x, 0), (std::vector<double>{200, 10, 10, 255}));
    EXPECT_EQ(Pixel(*input, x, 359), (std::vector<double>{200, 10, 10, 255}));
    EXPECT_EQ(Pixel(*input, x, 360), kGrey);
    EXPECT_EQ(Pixel(*input, x, 639), kGrey);
  }
}

TEST_F(ImageTest, ResizeForMLScalesPortraitIntoTheLeftOfAGreySquare) {
  // 300 × 1000 to 112: 112 high and 300 × 112 / 1000 = 33 wide.
  const auto input = ResizeForML(Solid(300, 1000, {0, 0, 255}), 112);
  ASSERT_TRUE(input);
  EXPECT_EQ(input->width(), 112);
  EXPECT_EQ(input->height(), 112);
  EXPECT_EQ(Pixel(*input, 32, 111), (std::vector<double>{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(*input, 33, 0), kGrey);
  EXPECT_EQ(Pixel(*input, 111, 111), kGrey);
}

// Small images are enlarged too: the longer side is brought to the requested side, not merely
// limited to it.
TEST_F(ImageTest, ResizeForMLUpscalesSmallFacesAndFillsSquares) {
  const auto up = ResizeForML(Solid(50, 40, {10, 200, 10}), 112);
  ASSERT_TRUE(up);
  EXPECT_EQ(Pixel(*up, 111, 88),
            (std::vector<double>{10, 200, 10, 255}));  // 40 × 112 / 50 = 89 rows
  EXPECT_EQ(Pixel(*up, 0, 89), kGrey);

  // Equal sides take the height branch, where the width scales to 500 × 64 / 500 = 64, so no
  // padding is left even in the far corner.
  const auto square = ResizeForML(Solid(500, 500, {1, 2, 3}), 64);
  ASSERT_TRUE(square);
  EXPECT_EQ(Pixel(*square, 63, 63), (std::vector<double>{1, 2, 3, 255}));
}

TEST_F(ImageTest, ResizeForMLBlendsTransparencyOverGrey) {
  const VImage transparent =
      Solid(100, 50, {255, 0, 0})
          .bandjoin_const({0})
          .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  const auto input = ResizeForML(transparent, 64);
  ASSERT_TRUE(input);
  // The image covers 64 × 32 here, so this pixel lies inside it: the grey comes from flattening
  // the alpha, not from the padding.
  EXPECT_EQ(Pixel(*input, 10, 10), kGrey);
}

TEST_F(ImageTest, ResizeForMLTakesGreyscaleAndThinImages) {
  const VImage grey = VImage::black(40, 20)
                          .new_from_image({50})
                          .cast(VIPS_FORMAT_UCHAR)
                          .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
  // A single band tagged B_W goes through the colour conversion in ToSRGB8, which spreads the grey
  // value over three bands.
  const auto from_grey = ResizeForML(grey, 32);
  ASSERT_TRUE(from_grey);
  EXPECT_EQ(Pixel(*from_grey, 0, 0), (std::vector<double>{50, 50, 50, 255}));

  // 1000 × 1 to 64: the scaled height is 0, so only grey is left.
  const auto thin = ResizeForML(Solid(1000, 1, {255, 255, 255}), 64);
  ASSERT_TRUE(thin);
  EXPECT_EQ(thin->width(), 64);
  EXPECT_EQ(Pixel(*thin, 0, 0), kGrey);
}

TEST_F(ImageTest, ResizeForMLTakesRawDecodedPixels) {
  // RGBA bytes as a decoder hands them over, with no colour space declared.
  std::vector<uint8_t> rgba(size_t{100} * 50 * 4);
  // Only red and alpha are set; green and blue keep the vector's zeros. The image made below
  // refers to this buffer without copying it, so the vector must outlive it.
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 250, rgba[i + 3] = 255;
  const VImage image =
      VImage::new_from_memory(rgba.data(), rgba.size(), 100, 50, 4, VIPS_FORMAT_UCHAR);
  const auto input = ResizeForML(image, 64);
  ASSERT_TRUE(input);
  EXPECT_EQ(input->bands(), 4);
  // The image fills 50 × 64 / 100 = 32 rows, which makes row 31 its last.
  EXPECT_EQ(Pixel(*input, 63, 31), (std::vector<double>{250, 0, 0, 255}));
  EXPECT_EQ(Pixel(*input, 63, 32), kGrey);
  EXPECT_EQ(ImgToRGBBytes(image).value().size(), 3u * 100 * 50);
}

TEST_F(ImageTest, ResizeForMLRefusesAnEmptyImage) {
  // A default VImage is null, and ResizeForML reports it as 0 × 0 instead of asking it for its
  // size.
  const auto input = ResizeForML(VImage(), 640);
  ASSERT_FALSE(input);
  EXPECT_EQ(input.error().Message(), "invalid image size width 0, height 0");
}

TEST_F(ImageTest, ImgToRGBBytesPacksRowsWithoutAlpha) {
  // Left column red, the rest blue, on a 3 × 2 image with alpha.
  const VImage image = Solid(3, 2, {0, 0, 255})
                           .insert(Solid(1, 2, {255, 0, 0}), 0, 0)
                           .bandjoin_const({128})
                           .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  const auto rgb = ImgToRGBBytes(image);
  ASSERT_TRUE(rgb);
  // One row of three pixels, red then blue twice; the alpha of 128 must neither appear nor darken
  // the colours.
  const std::vector<uint8_t> row = {255, 0, 0, 0, 0, 255, 0, 0, 255};
  std::vector<uint8_t> want = row;
  want.insert(want.end(), row.begin(), row.end());
  EXPECT_EQ(*rgb, want);

  // The model input has four bands, and its grey padding counts as pixels, so the full 32 × 32
  // square is packed at three bytes each.
  const auto input = ResizeForML(Solid(64, 48, {9, 8, 7}), 32);
  ASSERT_TRUE(input);
  EXPECT_EQ(ImgToRGBBytes(*input).value().size(), 3u * 32 * 32);
}

// Both axes are multiplied by 1280, so y = 0.25 means row 320 and not 180. The second box starts
// at (1152, 640), and clamping leaves 128 × 80 of it.
TEST_F(ImageTest, CropFacesUsesTheLongerSideForBothAxes) {
  const VImage image = Solid(1280, 720, {0, 0, 0});
  const RelativeRectangle boxes[] = {
      Rect(0.5, 0.25, 0.75, 0.5),  // (640, 320) to (960, 640)
      Rect(0.9, 0.5, 1.2, 0.7),    // clamped to the right and bottom edges
      Rect(-0.1, -0.1, 0.1, 0.1),  // clamped to the top-left corner
      Rect(0.75, 0.5, 0.5, 0.25),  // corners given the wrong way round
      Rect(1.1, 0.1, 1.3, 0.2),    // right of the image
      Rect(0.2, 0.6, 0.3, 0.9),    // below the image (720 / 1280 = 0.5625)
  };
  const auto crops = CropFacesFromImage(image, boxes);
  ASSERT_TRUE(crops);
  // Boxes that miss the image keep their place as null entries, so results still line up with the
  // boxes by index.
  ASSERT_EQ(crops->size(), 6u);
  const struct {
    int x, y, width, height;
  } want[] = {{640, 320, 320, 320}, {1152, 640, 128, 80}, {0, 0, 128, 128}, {640, 320, 320, 320}};
  for (size_t i = 0; i < std::size(want); ++i) {
    const VImage& crop = (*crops)[i];
    ASSERT_FALSE(crop.is_null()) << i;
    EXPECT_EQ(crop.xoffset(), want[i].x) << i;
    EXPECT_EQ(crop.yoffset(), want[i].y) << i;
    EXPECT_EQ(crop.width(), want[i].width) << i;
    EXPECT_EQ(crop.height(), want[i].height) << i;
  }
  EXPECT_TRUE((*crops)[4].is_null());
  EXPECT_TRUE((*crops)[5].is_null());
  // A null crop can be passed on: it comes back as an error, not a crash.
  EXPECT_FALSE(ResizeForML((*crops)[5], 112));
}

// Here the height is the longer side, so x = 0.25 is column 0.25 × 1280 = 320; scaling by the
// width would give 180.
TEST_F(ImageTest, CropFacesOfPortraitImages) {
  const VImage image = Solid(720, 1280, {0, 0, 0});
  const RelativeRectangle box[] = {Rect(0.25, 0.5, 0.5, 0.75)};
  const auto crops = CropFacesFromImage(image, box);
  ASSERT_TRUE(crops);
  const VImage& crop = crops->front();
  EXPECT_EQ(crop.xoffset(), 320);
  EXPECT_EQ(crop.yoffset(), 640);
  EXPECT_EQ(crop.width(), 320);
  EXPECT_EQ(crop.height(), 320);
}

}  // namespace
}  // namespace brendolax::utils
