/*
 * Runs the extraction on small pictures built in memory with chosen tags, and compares the record
 * with values worked out by hand. The fixture passes its own item, fake platform, log capture and
 * fake clock to each call, so a test sets those up first and then extracts. Changes to them last
 * until the end of the test, and later steps in the same test build on them. The failing stream
 * buffer stands apart from the fixture's helper and is passed to the extraction directly.
 */
#include "core/photo/extract_metadata.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/base/fake_clock.h"
#include "core/base/format.h"
#include "core/base/testing/log_capture.h"
#include "core/photo/testing/photo_files.h"
#include "core/utils/image/format_detect.h"

namespace brendolax::photo {
namespace {

using ::testing::HasSubstr;
using testing::MakeHeic;
using testing::MakeJpeg;
using testing::MakePng;
using testing::Metadata;

// Answers from its public fields, which a test may overwrite with a value or, for the dimensions
// and the offset, an error.
class FakePlatform : public DevicePlatform {
 public:
  base::Result<std::string> Name() override { return name; }
  base::Result<Dimensions> GetOriginalImageDimensions(std::string_view reference) override {
    asked_for = std::string(reference);
    return dimensions;
  }
  base::Result<int> GetCurrenUTCOffsetMinutes() override { return offset; }

  std::string name = "android";
  // No generated picture here has this size, so 111 by 222 in a record can only have come from the
  // platform.
  base::Result<Dimensions> dimensions = Dimensions{111, 222};
  base::Result<int> offset = 60;
  // The last reference asked about; it stays empty as long as the platform's dimensions are not
  // requested.
  std::string asked_for;
};

// A file whose bytes from `from` on cannot be read.
class FailingDisk : public std::stringbuf {
 public:
  FailingDisk(const std::string& bytes, std::streamoff from)
      : std::stringbuf(bytes, std::ios::in), from_(from) {}

 protected:
  // The distance from eback to gptr is what has been read so far. With from_ at 100 and 90 bytes
  // read, a request for 10 passes and one for 11 throws. The istream catches the exception and
  // goes bad, as it would on a real read error.
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    if (gptr() - eback() + n > from_) throw std::ios_base::failure("input/output error");
    return std::stringbuf::xsgetn(s, n);
  }

 private:
  std::streamoff from_;
};

using Size = std::pair<int64_t, int64_t>;

// As a pair, both sides are compared and printed by a single expectation.
Size SizeOf(const api::MediaMetaData& record) { return {record.width, record.height}; }

base::Time Utc(int y, int mo, int d, int h, int mi, int s = 0) {
  return base::Time::FromCivil(y, mo, d, h, mi, s, 0, 0);
}

// GoogleTest builds a new fixture for each test, so nothing set on the item or the platform
// reaches the next one.
class ExtractPhotoMetaDataTest : public ::testing::Test {
 protected:
  // Overwrites only the item's name and reference; a date or position set beforehand stays in
  // force. The reference is never empty, which lets an empty asked_for prove that the platform was
  // not consulted.
  base::Result<api::MediaMetaData> Extract(const std::string& bytes,
                                           std::string name = "/photos/IMG_1.jpg") {
    item_.name = std::move(name);
    item_.local_reference = "/library" + item_.name;
    std::istringstream in(bytes);
    return ExtractPhotoMetaData(base::Context(), item_, platform_, in, log_.logger(), clock_);
  }

  PhotoItem item_;
  FakePlatform platform_;
  base::LogCapture log_;
  base::FakeClock clock_;
};

// The values are chosen to tell sources apart: the pixel dimensions differ from the size of the
// pictures that carry them, and the +02:00 offset differs from the platform's 60 minutes. The
// blanks around the maker and model check the trimming.
const Metadata kCamera{.exif = {{"Exif.Image.Make", "  Canon "},
                                {"Exif.Image.Model", "EOS 5D\t"},
                                {"Exif.Image.Orientation", "6"},
                                {"Exif.Photo.PixelXDimension", "4000"},
                                {"Exif.Photo.PixelYDimension", "3000"},
                                {"Exif.Photo.DateTimeOriginal", "2021:06:01 10:00:00"},
                                {"Exif.Photo.OffsetTimeOriginal", "+02:00"},
                                {"Exif.Photo.FNumber", "28/10"},
                                {"Exif.Photo.ExposureTime", "1/125"},
                                {"Exif.Photo.FocalLength", "50/1"},
                                {"Exif.Photo.ISOSpeedRatings", "200"},
                                {"Exif.GPSInfo.GPSLatitudeRef", "S"},
                                {"Exif.GPSInfo.GPSLatitude", "33/1 52/1 0/1"},
                                {"Exif.GPSInfo.GPSLongitudeRef", "W"},
                                {"Exif.GPSInfo.GPSLongitude", "151/1 12/1 36/1"},
                                {"Exif.Image.ImageDescription", "harbour"}}};

TEST_F(ExtractPhotoMetaDataTest, AJpegGivesEveryFieldItsFileHolds) {
  const std::string jpeg = MakeJpeg(64, 48, kCamera);
  const api::MediaMetaData record = Extract(jpeg).value();
  EXPECT_EQ(record.name, "IMG_1.jpg");
  EXPECT_EQ(record.file_size, jpeg.size());
  // The decoded size, turned by the orientation, replaces the EXIF dimensions.
  EXPECT_EQ(SizeOf(record), Size(48, 64));
  EXPECT_EQ(record.device, (api::DeviceInfo{"Canon", "EOS 5D"}));
  EXPECT_EQ(record.description, "harbour");
  // 1/125 is 0.008 and 28/10 is 2.8.
  EXPECT_EQ(record.photo_meta_data,
            (api::PhotoMetaData{
                .iso_speed = 200, .exposure_time = 0.008f, .focal_length = 50, .aperture = 2.8f}));
  ASSERT_TRUE(record.gps_coords);
  // The references S and W make both coordinates negative: 33 degrees 52 minutes south, and 151
  // degrees 12 minutes 36 seconds west, which is -151.21.
  EXPECT_DOUBLE_EQ(record.gps_coords->latitude, -(33 + 52 / 60.0));
  EXPECT_DOUBLE_EQ(record.gps_coords->longitude, -(151 + 12 / 60.0 + 36 / 3600.0));
  // 10:00 at the file's own +02:00 is 08:00 UTC; the platform's offset would have given 09:00.
  EXPECT_EQ(record.timestamp, Utc(2021, 6, 1, 8, 0));
  EXPECT_FALSE(record.xxh3_hash || record.sha1_hash || record.video_meta_data);
  // The decoded size is usable and "android" is not a name that forces the question, so the
  // platform is left alone.
  EXPECT_TRUE(platform_.asked_for.empty());
}

TEST_F(ExtractPhotoMetaDataTest, DimensionsComeFromTheDecodedSizeOrThePlatform) {
  // The HEIC row holds orientation 6 and still expects 64 by 48, since the extraction turns only
  // EXIF dimensions. The last two rows have a good decoded size that the platform's answer must
  // replace.
  const struct {
    const char* name;
    std::string bytes;
    std::string platform;
    Dimensions want;
  } cases[] = {
      {"HEIC keeps its decoded size whatever its orientation",
       MakeHeic(64, 48, {.exif = {{"Exif.Image.Orientation", "6"}}}),
       "ios",
       {64, 48}},
      {"PNG without EXIF", MakePng(30, 20), "android", {30, 20}},
      {"a desktop always asks the platform", MakeJpeg(64, 48, kCamera), "desktop", {111, 222}},
      {"so does the command line", MakePng(30, 20), "cli", {111, 222}},
  };
  for (const auto& c : cases) {
    platform_.name = c.platform;
    const auto record = Extract(c.bytes);
    ASSERT_TRUE(record) << c.name << ": " << record.error().Message();
    EXPECT_EQ(SizeOf(*record), Size(c.want.width, c.want.height)) << c.name;
  }
}

// Covers both metadata blocks of the container in one record: device and aperture come from the
// EXIF tags, description and time from the XMP ones.
TEST_F(ExtractPhotoMetaDataTest, AHeicGivesItsExifAndXmpThroughItsContainer) {
  const std::string heic =
      MakeHeic(64, 48,
               {.exif = {{"Exif.Image.Make", "Apple"}, {"Exif.Photo.FNumber", "18/10"}},
                .xmp = {{"Xmp.dc.description", "lake"},
                        {"Xmp.xmp.CreateDate", "2020-02-03T04:05:06+01:00"}}});
  const api::MediaMetaData record = Extract(heic, "IMG_2.HEIC").value();
  EXPECT_EQ(record.device, (api::DeviceInfo{"Apple", ""}));
  EXPECT_EQ(record.description, "lake");
  // 04:05:06 at +01:00 is 03:05:06 UTC.
  EXPECT_EQ(record.timestamp, Utc(2020, 2, 3, 3, 5, 6));
  EXPECT_EQ(record.photo_meta_data, (api::PhotoMetaData{.aperture = 1.8f}));
}

TEST_F(ExtractPhotoMetaDataTest, WithoutUsableMetadataThePlatformAndTheItemFillIn) {
  // With the tags gone and no date in the file names, the time has to come from here: 05:06:07 at
  // +01:00 is 04:06:07 UTC.
  item_.date_added = "2019-03-04T05:06:07+01:00";
  // Only the latitude is set, so the expected position has longitude 0.
  item_.gps_latitude = 48.2;
  const struct {
    const char* name;
    std::string bytes;
    std::string file;
  } cases[] = {
      {"broken EXIF", testing::BreakExif(MakeJpeg(64, 48, kCamera)), "a.jpg"},
      {"a format the reader does not know", "GIF89a not really a picture", "a.gif"},
      // Metadata the reader cannot read at all costs the metadata, not the photo.
      {"a zeroed EXIF block", testing::ZeroExif(MakeJpeg(64, 48, kCamera)), "a.jpg"},
      {"an overwritten TIFF header", testing::BreakExifHeader(MakeJpeg(64, 48, kCamera)), "a.jpg"},
      {"an APP1 segment cut short", std::string("\xFF\xD8\xFF\xE1\xFF\xFF", 6) + "cut short",
       "a.jpg"},
  };
  for (const auto& c : cases) {
    const auto record = Extract(c.bytes, c.file);
    ASSERT_TRUE(record) << c.name << ": " << record.error().Message();
    // The device must be absent altogether, not present with empty texts.
    EXPECT_EQ(record->device, std::nullopt) << c.name;
    EXPECT_EQ(record->photo_meta_data, std::nullopt) << c.name;
    EXPECT_EQ(record->timestamp, Utc(2019, 3, 4, 4, 6, 7)) << c.name;
    EXPECT_EQ(record->gps_coords, (api::GpsCoordinates{48.2, 0})) << c.name;
    EXPECT_EQ(record->file_size, c.bytes.size()) << c.name;
  }
  // The capture holds the lines of all rows, so these checks ask only that some row logged each
  // message.
  EXPECT_THAT(log_.Text(), HasSubstr("could not extract image dimensions, falling back"));
  EXPECT_THAT(log_.Text(),
              HasSubstr("level=WARN msg=\"could not read the photo's metadata, going on without "
                        "it\" file=a.jpg err=\"failed to read image metadata: "));
}

TEST_F(ExtractPhotoMetaDataTest, TheItemsPositionWinsAndZeroIsNoPosition) {
  const Metadata at_null_island{
      .exif = {{"Exif.GPSInfo.GPSLatitudeRef", "N"},
               {"Exif.GPSInfo.GPSLatitude", "0/1 0/1 0/1"},
               {"Exif.GPSInfo.GPSLongitudeRef", "E"},
               {"Exif.GPSInfo.GPSLongitude", "0/1 0/1 0/1"}},
      .xmp = {{"Xmp.exif.GPSLatitude", "0,0.0N"}, {"Xmp.exif.GPSLongitude", "0,0.0E"}}};
  // Both the EXIF and the XMP position are 0, 0 here, so neither may stand in for the other.
  EXPECT_EQ(Extract(MakeJpeg(8, 8, at_null_island))->gps_coords, std::nullopt);

  const Metadata xmp_only{
      .xmp = {{"Xmp.exif.GPSLatitude", "52,31.5N"}, {"Xmp.exif.GPSLongitude", "13,24,36W"}}};
  // 31.5 minutes are 0.525 degrees, giving 52.525; 24 minutes and 36 seconds are 0.41 degrees,
  // giving 13.41, negative for W.
  EXPECT_EQ(Extract(MakeJpeg(8, 8, xmp_only))->gps_coords, (api::GpsCoordinates{52.525, -13.41}));
  const Metadata beyond_the_pole{.exif = {{"Exif.GPSInfo.GPSLatitudeRef", "N"},
                                          {"Exif.GPSInfo.GPSLatitude", "95/1 0/1 0/1"},
                                          {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                                          {"Exif.GPSInfo.GPSLongitude", "10/1 0/1 0/1"}}};
  // A latitude of 95 is out of range, and the valid longitude of 10 goes with it.
  EXPECT_EQ(Extract(MakeJpeg(8, 8, beyond_the_pole))->gps_coords, std::nullopt);
  // The longitude alone makes the item's position count, so the expected latitude is the item's 0
  // and not the southern one in kCamera.
  item_.gps_longitude = 7.5;
  EXPECT_EQ(Extract(MakeJpeg(8, 8, kCamera))->gps_coords, (api::GpsCoordinates{0, 7.5}));
}

TEST_F(ExtractPhotoMetaDataTest, DescriptionIsTheFirstNonEmptyTextCutAtACharacter) {
  std::string two_byte;  // 2001 bytes: "a" and 1000 times "é"
  two_byte += "a";
  // The last character takes bytes 1999 and 2000, so a plain cut at 2000 would keep its first
  // half. Backing up one byte leaves "a" and 999 whole characters, 1999 bytes.
  for (int i = 0; i < 1000; ++i) two_byte += "\xC3\xA9";
  const struct {
    const char* name;
    Metadata metadata;
    std::optional<std::string> want;
  } cases[] = {
      {"spaces count and stay", {.exif = {{"Exif.Image.ImageDescription", "   "}}}, "   "},
      {"the comment comes first",
       {.exif = {{"Exif.Photo.UserComment", "charset=Ascii first"},
                 {"Exif.Image.ImageDescription", "second"}}},
       "first"},
      {"XMP before IPTC",
       {.iptc = {{"Iptc.Application2.Caption", "caption"}},
        .xmp = {{"Xmp.dc.description", "lang=x-default described"}}},
       "described"},
      {"IPTC last", {.iptc = {{"Iptc.Application2.Caption", "caption"}}}, "caption"},
      {"2500 bytes keep 2000",
       {.exif = {{"Exif.Image.ImageDescription", std::string(2500, 'd')}}},
       std::string(2000, 'd')},
      {"never half a character",
       {.xmp = {{"Xmp.dc.description", two_byte}}},
       two_byte.substr(0, 1999)},
      {"none", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Extract(MakeJpeg(8, 8, c.metadata))->description, c.want) << c.name;
  }
}

// The orientation is the only exposure-related tag, and it must give a record of zeros where no
// tag at all would give none. The missing model likewise becomes an empty text.
TEST_F(ExtractPhotoMetaDataTest, PartialDeviceAndExposureTags) {
  const auto record = Extract(
      MakeJpeg(8, 8, {.exif = {{"Exif.Image.Make", "Nikon "}, {"Exif.Image.Orientation", "1"}}}));
  EXPECT_EQ(record->device, (api::DeviceInfo{"Nikon", ""}));
  EXPECT_EQ(record->photo_meta_data, api::PhotoMetaData{});
}

TEST_F(ExtractPhotoMetaDataTest, ALatin1CameraBecomesUtf8) {
  // The maker and model become camera labels, whose records peers read only as UTF-8.
  const auto record = Extract(MakeJpeg(
      8, 8, {.exif = {{"Exif.Image.Make", "K\xf6nig"}, {"Exif.Image.Model", "Caf\xc3\xa9"}}}));
  // The byte F6 is no valid UTF-8 where it stands and is converted from Latin-1. The model is
  // valid UTF-8 already and must come out unchanged, not encoded a second time.
  EXPECT_EQ(record->device, (api::DeviceInfo{"K\u00f6nig", "Caf\u00e9"}));
}

TEST_F(ExtractPhotoMetaDataTest, FailuresLeaveNoRecord) {
  // The PNG has a usable size of its own; only the desktop name makes the extraction reach the
  // platform's error.
  platform_.name = "desktop";
  platform_.dimensions = base::Error("no such file");
  auto record = Extract(MakePng(8, 8));
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().Message(), "could not get image dimensions from platform: no such file");
  EXPECT_THAT(log_.Text(), HasSubstr("could not get image dimensions from platform"));

  // The dimensions still hold an error, but with this name and a decoded size of 8 by 8 they are
  // not asked for, so the offset is the first thing to fail.
  platform_.name = "ios";
  platform_.offset = base::Error("no zone");
  record = Extract(MakePng(8, 8));
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().Message(), "could not get file offset: no zone");

  // A movie named like a photo is no photo, and a disk that fails says nothing about the
  // file's metadata.
  platform_.dimensions = Dimensions{111, 222};
  // With the platform answering again, only reading the file can fail from here on.
  platform_.offset = 60;
  const std::string jpeg = MakeJpeg(64, 48, kCamera);
  // The picture must reach well past the readable head, or the reads might end before the failing
  // part.
  ASSERT_GT(jpeg.size(), utils::kFormatHeadSize + 100);
  FailingDisk disk(jpeg, utils::kFormatHeadSize);
  // The stream only points at its buffer, so disk has to be declared first and outlive it.
  std::istream failing(&disk);
  item_.name = "x.jpg";
  // Called directly because Extract always reads from a string stream of its own, which cannot
  // fail this way.
  record = ExtractPhotoMetaData(base::Context(), item_, platform_, failing, log_.logger(), clock_);
  ASSERT_FALSE(record);
  EXPECT_THAT(record.error().Message(), HasSubstr("failed to decode photo metadata for x.jpg: "));
  // Unlike the damaged pictures above, which still get a record, a movie's content must fail the
  // call even under a photo's name.
  record = Extract(testing::MakeQuickTimeLike(), "x.jpg");
  ASSERT_FALSE(record);
  EXPECT_THAT(
      record.error().Message(),
      HasSubstr("failed to decode photo metadata for x.jpg: failed to read image metadata: "));
}

}  // namespace
}  // namespace brendolax::photo
