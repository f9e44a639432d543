/*
 * Checks measured sizes against images generated into a temporary directory, so the cases run
 * through real encoded files. A shared fixture helper loads a file into memory and measures it
 * under a given type hint. The cases cover the eight orientations, the supported formats, EXIF
 * data that lies too late in the file, and the error texts.
 */
#include "core/platform/resize/image_size.h"

#include <gtest/gtest.h>

#include "core/platform/resize/testing/image_fixtures.h"

namespace brendolax::platform {
namespace {

using testing::MarkedPhoto;

class GetImageSizeTest : public ::testing::Test {
 protected:
  // The bytes are declared before the reader over them, so they outlive it.
  base::Result<utils::ImageSize> Measure(const std::string& file, std::string_view type) {
    const std::vector<uint8_t> bytes = testing::ReadBytes(dir_.File(file));
    base::BytesReader in(bytes);
    return GetImageSize(in, type);
  }

  testing::TempDir dir_;
};

TEST_F(GetImageSizeTest, ExchangesTheSidesOfQuarterTurns) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const std::string name = "o" + std::to_string(orientation) + ".jpg";
    // The sides differ, so a missing or needless swap shows up in the result.
    testing::Save(MarkedPhoto(64, 48), dir_.File(name), orientation);
    const auto size = Measure(name, "jpg");
    ASSERT_TRUE(size) << size.error().Message();
    // Orientations 1 to 4 must leave 64x48 alone, and 5 to 8 must give 48x64.
    const bool swapped = orientation >= 5;
    EXPECT_EQ(*size, (utils::ImageSize{swapped ? 48 : 64, swapped ? 64 : 48})) << orientation;
  }
}

TEST_F(GetImageSizeTest, MeasuresEachFormat) {
  testing::Save(MarkedPhoto(64, 48), dir_.File("o6.jpg"), 6);
  testing::Save(MarkedPhoto(64, 48, /*alpha=*/true), dir_.File("alpha.png"));
  // Small enough for its directory, written after the pixels, to lie in the first read.
  testing::Save(MarkedPhoto(32, 24), dir_.File("o6.tif"), 6);
  testing::Save(MarkedPhoto(64, 48), dir_.File("o6.webp"), 6);
  testing::Save(MarkedPhoto(64, 48), dir_.File("plain.gif"));
  // Made from the JPEG tagged 6, which must already be saved; the expected 48x64 depends on that
  // tag reaching the HEIF file, since HEIF without EXIF cannot be measured.
  ASSERT_TRUE(testing::EncodeHeif(dir_.File("o6.jpg"), dir_.File("o6.heic")));
  const struct {
    const char* file;
    const char* type;
    utils::ImageSize want;
  } cases[] = {
      {"alpha.png", "png", {64, 48}},
      {"plain.gif", "gif", {64, 48}},
      // The TIFF is decoded as stored but measured turned, as its tag says.
      {"o6.tif", "tif", {24, 32}},
      {"o6.webp", "webp", {48, 64}},
      {"o6.heic", "heic", {48, 64}},
  };
  for (const auto& c : cases) {
    const auto size = Measure(c.file, c.type);
    ASSERT_TRUE(size) << c.file << ": " << size.error().Message();
    EXPECT_EQ(*size, c.want) << c.file;
  }
}

TEST_F(GetImageSizeTest, SeesOnlyTheExifWithinTheFirstRead) {
  testing::Save(MarkedPhoto(64, 48), dir_.File("o6.jpg"), 6);
  std::vector<uint8_t> bytes = testing::ReadBytes(dir_.File("o6.jpg"));
  // A comment segment of 9000 bytes right after the start marker pushes the EXIF
  // block out of the first 8096 bytes.
  std::vector<uint8_t> comment = {0xFF, 0xFE, 9002 >> 8, 9002 & 0xFF};
  // The length field, 9002, counts its own two bytes but not the marker, so four leading bytes and
  // 9000 spaces make a segment of 9004 bytes.
  comment.resize(4 + 9000, ' ');
  // Offset 2 lies just past the two-byte start marker, which has to stay first for the file to be
  // a JPEG.
  bytes.insert(bytes.begin() + 2, comment.begin(), comment.end());
  testing::WriteBytes(dir_.File("late.jpg"), bytes);
  // The tag still says 6, but an orientation that is not found is no error for a JPEG, so the
  // coded size comes back unswapped.
  EXPECT_EQ(Measure("late.jpg", "jpg").value(), (utils::ImageSize{64, 48}));
}

TEST_F(GetImageSizeTest, FailsForWhatItCannotMeasure) {
  testing::Save(MarkedPhoto(32, 24), dir_.File("plain.png"));
  // The source has no orientation tag, so the HEIF size is read successfully and the failure comes
  // from the EXIF step after it.
  ASSERT_TRUE(testing::EncodeHeif(dir_.File("plain.png"), dir_.File("plain.heic")));
  // The box announces 24 bytes but the file ends after 12: enough to be recognised as HEIF by its
  // brand, too little for libheif to open.
  testing::WriteBytes(dir_.File("junk.heic"),
                      {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c'});
  testing::WriteBytes(dir_.File("notes.txt"), {'h', 'i'});
  const struct {
    const char* file;
    const char* type;
    const char* error_start;
  } cases[] = {
      {"plain.heic", "heic", "failed to extract exif from heic file: no exif data"},
      {"junk.heic", "heic", "failed to read heic config: heif: "},
      {"notes.txt", "txt", "unsupported format"},
  };
  for (const auto& c : cases) {
    const auto size = Measure(c.file, c.type);
    ASSERT_FALSE(size) << c.file;
    // Only the start is compared, because the junk file's message ends in libheif's own wording.
    EXPECT_TRUE(size.error().Message().starts_with(c.error_start)) << size.error().Message();
  }
}

}  // namespace
}  // namespace brendolax::platform
