/*
 * Checks format detection on small heads built in memory, without image files. Bytes, Ftyp and
 * WithSize assemble the raw headers, and the tables pair each head with the expected name. The
 * stream tests cover what DetectFormat adds to the byte checks: the read limit, the state in which
 * it leaves the stream, and read errors.
 */
#include "core/utils/image/format_detect.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace brendolax::utils {
namespace {

// Appending one char at a time keeps NUL bytes, which a plain string literal would end at. Taking
// ints allows values above 0x7F without narrowing errors.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (const int b : bytes) s += static_cast<char>(b);
  return s;
}

// An "ftyp" box of the given size field with the major brand, a minor version and
// further compatible brands.
std::string Ftyp(uint32_t size, std::initializer_list<std::string_view> brands) {
  // The size field is written big-endian and is not checked against the real length, so tests can
  // make the two disagree.
  std::string s =
      Bytes({int(size >> 24), int(size >> 16 & 0xFF), int(size >> 8 & 0xFF), int(size & 0xFF)});
  s += "ftyp";
  bool first = true;
  for (const auto brand : brands) {
    s += brand;
    if (first) s += std::string(4, '\0');  // minor version
    first = false;
  }
  return s;
}

std::string WithSize(std::initializer_list<std::string_view> brands) {
  // Eight header bytes, four per brand and four for the minor version: two brands give 8 + 4 * 3 =
  // 20.
  const auto size = static_cast<uint32_t>(8 + 4 * (brands.size() + 1));
  return Ftyp(size, brands);
}

const std::string kJpeg = Bytes({0xFF, 0xD8, 0xFF, 0xE0}) + "JFIF";
const std::string kPng = Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13});
const std::string kTiffLE = Bytes({'I', 'I', 0x2A, 0, 8, 0, 0, 0, 0, 0, 0, 0});
const std::string kTiffBE = Bytes({'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 0, 0, 0});
// The CR2 mark sits at offset 8, right after the TIFF header, where the detector looks for it.
const std::string kCanon = Bytes({'I', 'I', 0x2A, 0, 16, 0, 0, 0, 'C', 'R', 2, 0});

TEST(DetectFormatTest, BytesDecideBeforeTheExtension) {
  const struct {
    std::string head;
    const char* extension;
    const char* format;
  } cases[] = {
      {kJpeg, ".PNG", "jpeg"},
      {kPng, ".jpg", "png"},
      {"RIFF" + Bytes({0x10, 0, 0, 0}) + "WEBPVP8 ", ".jpg", "webp"},
      {"no signature here", ".JPG", "jpeg"},
      {"no signature here", ".Tif", "tiff"},
      {"no signature here", "mov", "mov"},
      {"", ".HEIC", "heic"},
      {"", "", ""},
      {kCanon, ".jpg", "cr2"},
      {kCanon, "", "cr2"},
      {kTiffLE, ".nef", "nef"},
      {kTiffBE, ".DNG", "dng"},
      {kTiffLE, ".raw", "raw"},
      {kTiffLE, ".dat", "tiff"},
      {kTiffBE, "", "tiff"},
      {"II*", ".nef", "nef"},  // too short for a TIFF header
      {WithSize({"mif1", "heic"}), ".jpg", "heic"},
      {WithSize({"mif1", "avif"}), ".heic", "avif"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.head);
    const auto format = DetectFormat(c.extension, in);
    // The result is dereferenced next, so a failure has to end the test here.
    ASSERT_TRUE(format);
    EXPECT_EQ(*format, c.format) << c.extension;
  }
}

TEST(DetectFormatTest, ReadsAtMost512BytesAndCanBeRewound) {
  // The stream holds 8 + 1000 = 1008 bytes, so a position of 512 shows that reading stopped at the
  // limit and not at the end.
  std::istringstream in(kJpeg + std::string(1000, 'x'));
  ASSERT_EQ(DetectFormat("", in).value(), "jpeg");
  EXPECT_EQ(in.tellg(), 512);

  std::istringstream shortfile(kPng);
  ASSERT_EQ(DetectFormat("", shortfile).value(), "png");
  // kPng has only 12 bytes, so the read runs into the end and sets failbit. seekg would fail if
  // DetectFormat had not cleared it.
  shortfile.seekg(0);
  EXPECT_EQ(shortfile.get(), 0x89);
}

TEST(DetectFormatTest, FailsWhenReadingFails) {
  struct FailingBuf : std::streambuf {
    // istream::read catches this exception and sets badbit, which DetectFormat turns into an
    // error.
    int_type underflow() override { throw std::ios_base::failure("disk gone"); }
  } buf;
  std::istream in(&buf);
  EXPECT_FALSE(DetectFormat(".jpg", in));
}

TEST(DetectISOImageFormatTest, ChoosesByBrand) {
  // The sizes are chosen around the limits. Ftyp(16) ends after the minor version, so avif is
  // outside and mif1 decides; Ftyp(12) has no room for the minor version and is refused. The
  // 64-bit size 28 covers a 16-byte header, heic, the minor version and mif1. The same header cut
  // off after heic has 20 bytes, below the 24 required.
  const struct {
    std::string head;
    const char* format;
  } cases[] = {
      {WithSize({"mif1", "heic"}), "heic"},
      {WithSize({"heic", "mif1"}), "heic"},
      {WithSize({"mif1"}) + std::string(4, '\0'), "heif"},
      {WithSize({"msf1", "hevc"}), "heic"},
      {WithSize({"mif1", "avif"}), "avif"},
      {WithSize({"avis", "heic"}), "avif"},
      {WithSize({"isom", "mp41"}), ""},
      // The minor version is no brand.
      {Ftyp(20, {"isom", "mp41"}).replace(12, 4, "heic"), ""},
      // A size field of 0 runs to the end of the head.
      {Ftyp(0, {"mif1", "isom", "avif"}), "avif"},
      // Brands past the box size are not read.
      {Ftyp(16, {"mif1", "avif"}), "heif"},
      {Ftyp(12, {"mif1", "avif"}), ""},
      // A 64-bit size.
      {Bytes({0, 0, 0, 1}) + "ftyp" + Bytes({0, 0, 0, 0, 0, 0, 0, 28}) + "heic" +
           std::string(4, '\0') + "mif1",
       "heic"},
      {Bytes({0, 0, 0, 1}) + "ftyp" + Bytes({0, 0, 0, 0, 0, 0, 0, 28}) + "heic", ""},
      {WithSize({"heic"}).substr(0, 15), ""},
      {"0000moov00000000", ""},
  };
  for (const auto& c : cases) {
    // The span only borrows the bytes of c.head, which outlives this loop pass.
    const std::span<const uint8_t> head(reinterpret_cast<const uint8_t*>(c.head.data()),
                                        c.head.size());
    // PrintToString escapes the unprintable bytes, so a failing head can be read in the log.
    EXPECT_EQ(DetectISOImageFormat(head), c.format) << testing::PrintToString(c.head);
  }
}

TEST(MapImageFormatToImageMetaTest, MapsNamesAndRefusesOthers) {
  const struct {
    const char* name;
    ImageMetaFormat kind;
  } cases[] = {
      {"jpg", ImageMetaFormat::kJPEG},  {".JPEG", ImageMetaFormat::kJPEG},
      {"tif", ImageMetaFormat::kTIFF},  {"png", ImageMetaFormat::kPNG},
      {"webp", ImageMetaFormat::kWebP}, {".HEIF", ImageMetaFormat::kHEIF},
      {"heic", ImageMetaFormat::kHEIF}, {"avif", ImageMetaFormat::kAVIF},
      {"dng", ImageMetaFormat::kDNG},   {"cr2", ImageMetaFormat::kCR2},
      {"nef", ImageMetaFormat::kNEF},   {"raw", ImageMetaFormat::kARW},
      {"pef", ImageMetaFormat::kPEF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MapImageFormatToImageMeta(c.name).value(), c.kind) << c.name;

  const auto gif = MapImageFormatToImageMeta(".GIF");
  ASSERT_FALSE(gif);
  // The message carries the name as looked up, lower-cased and without its dot, not as passed in.
  EXPECT_EQ(gif.error().Message(), "unsupported image format: gif");
}

}  // namespace
}  // namespace brendolax::utils
