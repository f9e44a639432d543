/*
 * Runs ReadAndDecode over image files written on the spot and checks size, pixel layout,
 * orientation and error texts. The fixture feeds each file through a reader that gives small
 * pieces and cannot rewind, so a decoder that relied on seeking would fail here. Orientation is
 * judged by a marker in the stored photo's top-left corner: its place in the result tells which
 * way the picture was turned. The last tests cover formats that are refused, streams that break
 * off and files cut short.
 */
#include "core/platform/resize/decode.h"

#include <gtest/gtest.h>

#include "core/base/testing/log_capture.h"
#include "core/platform/resize/head.h"
#include "core/platform/resize/testing/image_fixtures.h"

namespace brendolax::platform {
namespace {

using testing::Corner;
using testing::MarkedPhoto;
using testing::MarkerCorner;
using vips::VImage;

// Gives a file's bytes a few at a time and cannot rewind, like a member of an archive.
class TrickleReader : public base::Reader {
 public:
  // By default the failure point lies beyond any position, so the reader never fails.
  explicit TrickleReader(std::vector<uint8_t> bytes, size_t fail_at = SIZE_MAX)
      : bytes_(std::move(bytes)), fail_at_(fail_at) {}

  base::Result<size_t> Read(std::span<uint8_t> buffer) override {
    // The position is checked only when a call begins, so up to 999 bytes beyond fail_at may still
    // be given out; with fail_at 0 the very first read fails.
    if (pos_ >= fail_at_) return base::Error("read zip member: broken");
    // At most 1000 bytes a call, whatever the buffer holds. Once everything is given out the
    // middle term is 0, and the returned 0 marks the end of the stream.
    const size_t n = std::min({buffer.size(), bytes_.size() - pos_, size_t{1000}});
    std::copy_n(bytes_.begin() + pos_, n, buffer.begin());
    pos_ += n;
    return n;
  }
  size_t consumed() const { return pos_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
  size_t fail_at_;
};

class ReadAndDecodeTest : public ::testing::Test {
 protected:
  // Each call gets a new reader at position 0, so one test can decode the same file several times.
  base::Result<VImage> Decode(const std::string& path, std::string_view type) {
    TrickleReader in(testing::ReadBytes(path));
    return ReadAndDecode(in, type, log_.logger());
  }

  testing::TempDir dir_;
  base::LogCapture log_;
};

// Where the stored top-left corner of a photo lands once it is upright.
struct Upright {
  // The EXIF orientation number, 1 to 8.
  int orientation;
  // Whether width and height change places, as they do for 5 to 8.
  bool swapped;
  Corner corner;
};
// Kept in order of orientation, so the entry for orientation n is at index n - 1; a later test
// picks its entries by index.
constexpr Upright kOrientations[] = {
    {1, false, Corner::kTopLeft},     {2, false, Corner::kTopRight},
    {3, false, Corner::kBottomRight}, {4, false, Corner::kBottomLeft},
    {5, true, Corner::kTopLeft},      {6, true, Corner::kTopRight},
    {7, true, Corner::kBottomRight},  {8, true, Corner::kBottomLeft},
};

TEST_F(ReadAndDecodeTest, TurnsJpegsUprightByEachOrientation) {
  for (const Upright& u : kOrientations) {
    SCOPED_TRACE(u.orientation);
    const std::string path = dir_.File("o" + std::to_string(u.orientation) + ".jpg");
    testing::Save(MarkedPhoto(64, 48), path, u.orientation);
    const auto image = Decode(path, "jpg");
    ASSERT_TRUE(image) << image.error().Message();
    // The photo is not square, so a missing turn shows in the size alone: orientation 6 makes
    // 48x64 out of 64x48.
    EXPECT_EQ(image->width(), u.swapped ? 48 : 64);
    EXPECT_EQ(image->height(), u.swapped ? 64 : 48);
    EXPECT_EQ(MarkerCorner(*image), u.corner);
    EXPECT_EQ(image->bands(), 3);
  }
  // The log names the format found in the content, "jpeg", and not the "jpg" that was passed in.
  EXPECT_NE(log_.Text().find("msg=\"done decoding\" format=jpeg duration="), std::string::npos)
      << log_.Text();
}

TEST_F(ReadAndDecodeTest, TurnsWebPAndHeicByTheirExifOrientation) {
  // The JPEG carries orientation 6 and the PNG is saved without one; they are the sources of the
  // turned and the plain HEIC.
  const std::string jpeg = dir_.File("o6.jpg"), png = dir_.File("plain.png");
  testing::Save(MarkedPhoto(64, 48), jpeg, 6);
  testing::Save(MarkedPhoto(64, 48), png);
  ASSERT_TRUE(testing::EncodeHeif(jpeg, dir_.File("o6.heic")));
  ASSERT_TRUE(testing::EncodeHeif(png, dir_.File("plain.heic")));
  testing::Save(MarkedPhoto(64, 48), dir_.File("o6.webp"), 6);
  testing::Save(MarkedPhoto(64, 48), dir_.File("plain.webp"));
  const struct {
    const char* file;
    const char* type;
    int width, height;
    Corner corner;
  } cases[] = {
      {"o6.heic", "heic", 48, 64, Corner::kTopRight},
      {"plain.heic", "heic", 64, 48, Corner::kTopLeft},
      {"o6.webp", "webp", 48, 64, Corner::kTopRight},
      {"plain.webp", "webp", 64, 48, Corner::kTopLeft},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto image = Decode(dir_.File(c.file), c.type);
    ASSERT_TRUE(image) << image.error().Message();
    EXPECT_EQ(image->width(), c.width);
    EXPECT_EQ(image->height(), c.height);
    EXPECT_EQ(MarkerCorner(*image), c.corner);
  }
  // Only formats decoded from memory reach the separate orientation step, so this line appears for
  // HEIC but not for the general formats.
  EXPECT_NE(log_.Text().find("msg=\"done fixing orientation\" format=heic"), std::string::npos);
}

// As their scaled images are: a face's box or a photo's text is found on the same
// upright picture whichever file is read.
TEST_F(ReadAndDecodeTest, TurnsTiffsAndPngsByTheOrientationTheyRecord) {
  // Indexes 2, 5 and 7 are orientations 3, 6 and 8: the half turn, which keeps 64x48, and the two
  // quarter turns, which give 48x64.
  for (const Upright& u : {kOrientations[2], kOrientations[5], kOrientations[7]}) {
    for (const char* type : {"tif", "png"}) {
      const std::string file = "o" + std::to_string(u.orientation) + "." + type;
      SCOPED_TRACE(file);
      testing::Save(MarkedPhoto(64, 48), dir_.File(file), u.orientation);
      const auto image = Decode(dir_.File(file), type);
      ASSERT_TRUE(image) << image.error().Message();
      EXPECT_EQ(image->width(), u.swapped ? 48 : 64);
      EXPECT_EQ(MarkerCorner(*image), u.corner);
    }
  }
}

TEST_F(ReadAndDecodeTest, GivesEightBitSrgbOfEveryPixelLayout) {
  const VImage rgb = MarkedPhoto(40, 30);
  // Grey has a single band. Decoded as sRGB it must come out with three, and grey with alpha, two
  // bands in the file, with four.
  const VImage grey = rgb.colourspace(VIPS_INTERPRETATION_B_W);
  const struct {
    const char* file;
    VImage image;
    int bands;  // alpha kept as a fourth band
  } cases[] = {
      {"alpha.png", MarkedPhoto(40, 30, /*alpha=*/true), 4},
      {"deep.png", rgb.colourspace(VIPS_INTERPRETATION_RGB16), 3},
      {"grey.jpg", grey, 3},
      {"grey-alpha.png", grey.bandjoin_const({128}), 4},
      {"cmyk.jpg", rgb.colourspace(VIPS_INTERPRETATION_CMYK), 3},
  };
  for (const auto& c : cases) {
    testing::Save(c.image, dir_.File(c.file));
    const auto image = Decode(dir_.File(c.file), "");
    ASSERT_TRUE(image) << c.file << ": " << image.error().Message();
    EXPECT_EQ(image->bands(), c.bands) << c.file;
    // The 16-bit PNG must be brought down to 8 bits here like the rest, since the caller is
    // promised one pixel format.
    EXPECT_EQ(image->format(), VIPS_FORMAT_UCHAR) << c.file;
    EXPECT_EQ(image->interpretation(), VIPS_INTERPRETATION_sRGB) << c.file;
    EXPECT_EQ(image->width(), 40) << c.file;
  }
}

TEST_F(ReadAndDecodeTest, TheContentDecidesTheFormat) {
  const std::string jpeg = dir_.File("real.jpg");
  // Orientation 6 makes the test tell more than that decoding worked: 48x64 with the marker at the
  // top right means that the photo was also turned.
  testing::Save(MarkedPhoto(64, 48), jpeg, 6);
  // A JPEG named as a HEIC is decoded, and turned, as the JPEG it is.
  const auto image = Decode(jpeg, "heic");
  ASSERT_TRUE(image) << image.error().Message();
  EXPECT_EQ(image->width(), 48);
  EXPECT_EQ(MarkerCorner(*image), Corner::kTopRight);
}

TEST_F(ReadAndDecodeTest, RefusesWhatItCannotDecode) {
  testing::Save(MarkedPhoto(32, 24), dir_.File("src.png"));
  ASSERT_TRUE(testing::EncodeHeif(dir_.File("src.png"), dir_.File("a.avif"), /*avif=*/true));
  // The bytes are those of an ordinary TIFF. Passed with the type "dng" the file must still be
  // refused, so here the extension counts although the content looks like TIFF.
  testing::Save(MarkedPhoto(32, 24), dir_.File("raw.tif"));
  testing::Save(MarkedPhoto(32, 24), dir_.File("old.bmp"));
  const std::string text = dir_.File("notes.txt");
  testing::WriteBytes(text, {'h', 'e', 'l', 'l', 'o'});
  const std::string svg = dir_.File("drawing.png");
  const std::string svg_text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"></svg>";
  testing::WriteBytes(svg, {svg_text.begin(), svg_text.end()});
  // The first three messages are built by ReadAndDecode itself and name the format. The others
  // come from the functions it calls, which were given a type they would normally accept, or a
  // BMP.
  const struct {
    std::string file;
    const char* type;
    const char* error;
  } cases[] = {
      {dir_.File("raw.tif"), "dng", "unsupported image format: dng"},
      {dir_.File("a.avif"), "avif", "unsupported image format: avif"},
      {text, "txt", "unsupported image format: txt"},
      {text, "jpg", "image: unknown format"},
      {dir_.File("old.bmp"), "bmp", "image: unknown format"},
      // The name would hand the bytes to the general decoder, which knows no SVG.
      {svg, "png", "image: unknown format"},
  };
  for (const auto& c : cases) {
    const auto image = Decode(c.file, c.type);
    ASSERT_FALSE(image) << c.file;
    EXPECT_EQ(image.error().Message(), c.error) << c.file;
  }
}

TEST_F(ReadAndDecodeTest, ReportsAFailingStreamAndATruncatedFile) {
  // Grain keeps the coded pixels long, so that both cuts fall inside them.
  const std::string path = dir_.File("photo.jpg");
  // The noise has one band and is added to all three. The sum is floating point, so it is cast
  // back to 8 bits, which clips it to 0..255, and marked as sRGB again before saving.
  const VImage grainy =
      (MarkedPhoto(600, 400) + VImage::gaussnoise(600, 400))
          .cast(VIPS_FORMAT_UCHAR)
          .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  testing::Save(grainy, path, 1);
  std::vector<uint8_t> bytes = testing::ReadBytes(path);
  // Half of such a file is more than twice the first read, so the second failure below comes after
  // the format was recognised, while the pixels are being decoded.
  ASSERT_GT(bytes.size(), 4 * kFirstReadSize);
  // Failing at 0 breaks the reading of the head; failing halfway breaks the decoder's own reads.
  for (const size_t fail_at : {size_t{0}, bytes.size() / 2}) {
    TrickleReader broken(bytes, fail_at);
    const auto image = ReadAndDecode(broken, "jpg", log_.logger());
    ASSERT_FALSE(image) << fail_at;
    // The reader's own message has to come through unchanged, not a decoder's complaint about
    // missing data.
    EXPECT_EQ(image.error().Message(), "read zip member: broken") << fail_at;
  }
  // A truncated file is an error, not a half-grey photo.
  bytes.resize(bytes.size() / 2);
  testing::WriteBytes(path, bytes);
  // Decoded twice because libvips appends its messages to one buffer shared by the process: if it
  // were not cleared, the second text would repeat the first.
  const auto first = Decode(path, "jpg"), second = Decode(path, "jpg");
  ASSERT_FALSE(first);
  ASSERT_FALSE(second);
  // Each failure tells its own story, not the ones before it too.
  EXPECT_EQ(first.error().Message(), second.error().Message());
}

}  // namespace
}  // namespace brendolax::platform
