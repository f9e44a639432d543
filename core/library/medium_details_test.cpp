/*
 * Checks how a stored metadata record turns into display text and how several media are edited at
 * once. The MediumDetailsTextTest cases call ConvertApiMetaData and FormatExposure directly on
 * tables of inputs and wanted texts. The MediumDetailsTest cases go through MediumDetails on rows
 * stored by the fixture and on files described to its host. Reading prefers the record and falls
 * back to the host's file. A bulk edit writes first and then asks for indexing through the
 * injected callback, which here only counts its calls.
 */
#include "core/library/medium_details.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/library/testing/search_fixture.h"

namespace brendolax::library {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const base::Context kDetailsCtx = base::Context::Background();

TEST(MediumDetailsTextTest, CaptureDetailsShowThePhotoPartElseTheVideoPart) {
  const api::PhotoMetaData photo{
      .iso_speed = 50, .exposure_time = 1.0f / 120, .focal_length = 4.2f, .aperture = 1.8f};
  // A field left at zero drops out together with its separator, so an empty photo part gives an
  // empty text. Durations are cut to whole seconds, 3605.9 giving 1h0m5s, while the frame rate is
  // rounded to one decimal, 29.97 giving 30.0. With both parts present the photo part wins and the
  // video's 30 fps does not appear.
  const struct {
    std::optional<api::PhotoMetaData> photo;
    std::optional<api::VideoMetaData> video;
    std::string want;
  } cases[] = {
      {photo, std::nullopt, "ƒ/1.8 | 1/120 s | 4.2 mm | ISO 50"},
      {api::PhotoMetaData{}, std::nullopt, ""},
      {std::nullopt, api::VideoMetaData{.duration_in_seconds = 95.4f, .fps = 29.97f},
       "30.0 fps | 1m35s"},
      {std::nullopt, api::VideoMetaData{.duration_in_seconds = 0.5f}, "0s"},
      {std::nullopt, api::VideoMetaData{.duration_in_seconds = 3605.9f}, "1h0m5s"},
      {std::nullopt, api::VideoMetaData{.duration_in_seconds = 45}, "45s"},
      {photo, api::VideoMetaData{.fps = 30}, "ƒ/1.8 | 1/120 s | 4.2 mm | ISO 50"},
      {std::nullopt, std::nullopt, ""},
  };
  const i18n::Translations tr;
  for (const auto &c : cases) {
    api::MediaMetaData record;
    record.photo_meta_data = c.photo;
    record.video_meta_data = c.video;
    EXPECT_EQ(ConvertApiMetaData(record, tr).capture_details, c.want);
  }
}

TEST(MediumDetailsTextTest, ExposuresBelowASecondAreFractions) {
  // The denominator is rounded to a whole number: 1 / 0.3 is about 3.33 and shows as 1/3. The
  // float nearest to 0.008 lies slightly above it, so its reciprocal falls just short of 125, and
  // cutting instead of rounding would show 1/124. Exactly one second already takes the decimal
  // form.
  const struct {
    float seconds;
    std::string_view want;
  } cases[] = {
      {0.004f, "1/250 s"}, {0.3f, "1/3 s"}, {2.5f, "2.5 s"}, {1, "1.0 s"}, {0.008f, "1/125 s"}};
  for (const auto &c : cases) EXPECT_EQ(FormatExposure(c.seconds), c.want) << c.seconds;
}

TEST(MediumDetailsTextTest, SizesDimensionsCameraAndPlace) {
  const i18n::Translations tr;
  // Units step by 1024, not 1000: 1536 / 1024 is 1.5 kB, and 1048576 is 1024 * 1024, a whole 1 MB
  // shown without a decimal.
  const struct {
    uint32_t size;
    std::string_view want;
  } sizes[] = {{5, "5 B"}, {1536, "1.5 kB"}, {10240, "10 kB"}, {1048576, "1 MB"}};
  for (const auto &c : sizes) {
    EXPECT_EQ(ConvertApiMetaData({.file_size = c.size}, tr).size_human, c.want);
  }
  // A record without a size in pixels still shows "0x0", unlike a host file with a zero side,
  // whose dimensions stay empty. A missing device or position leaves its field empty.
  const MediaMetaData bare = ConvertApiMetaData({.name = "a.jpg"}, tr);
  EXPECT_EQ(bare.name, "a.jpg");
  EXPECT_EQ(bare.dimensions, "0x0");
  EXPECT_EQ(bare.camera, "");
  EXPECT_EQ(bare.gps_coordinates, std::nullopt);
  const MediaMetaData full =
      ConvertApiMetaData({.height = 3024,
                          .width = 4032,
                          .gps_coords = api::GpsCoordinates{.latitude = 48.1, .longitude = 11.5},
                          .device = api::DeviceInfo{.maker = "", .model = "Pixel"},
                          .description = "at home"},
                         tr);
  EXPECT_EQ(full.dimensions, "4032x3024");
  // Maker and model are joined by a space even when the maker is empty, hence the leading blank.
  EXPECT_EQ(full.camera, " Pixel");
  EXPECT_EQ(full.gps_coordinates, (GPSCoordinates{48.1, 11.5}));
  EXPECT_EQ(full.description, "at home");
}

TEST(MediumDetailsTextTest, DatesFollowTheCaptureTimesOwnOffset) {
  i18n::Translations tr;
  // The first case tells the capture offset from UTC: 23:30 on Sunday at -05:00 is 04:30 on Monday
  // in UTC, so a conversion to UTC would change the date, the weekday and the time. The locale
  // picks the weekday's name and a 12 or 24 hour clock, while the date has the same form in both
  // languages.
  const struct {
    const char *locale;
    base::Time ts;
    std::string_view date, week_day, time, zone;
  } cases[] = {
      {"en", base::Time::FromCivil(2024, 3, 3, 23, 30, 0, 0, -5 * 3600), "03.03.2024", "Sunday",
       "11:30:00 PM", "UTC-05:00"},
      {"en", base::Time::FromCivil(2024, 3, 4, 8, 5, 9, 0, 0), "04.03.2024", "Monday",
       "08:05:09 AM", "UTC+00:00"},
      {"de", base::Time::FromCivil(2024, 3, 4, 18, 30, 5, 0, 2 * 3600), "04.03.2024", "Montag",
       "18:30:05", "UTC+02:00"},
  };
  for (const auto &c : cases) {
    tr.SetLocale(c.locale);
    const MediaMetaData m = ConvertApiMetaData({.timestamp = c.ts}, tr);
    EXPECT_EQ(m.date, c.date);
    EXPECT_EQ(m.week_day, c.week_day);
    EXPECT_EQ(m.time, c.time);
    EXPECT_EQ(m.time_zone, c.zone);
  }
}

class MediumDetailsTest : public ::testing::Test {
 protected:
  // Either source can be left out, so a test decides whether the lookup finds a record, a local
  // file, both or neither.
  int64_t Add(std::optional<api::MediaMetaData> record, std::optional<std::string> local) {
    db::Medium m{.state = 1};
    if (record) m.meta_data = *db::EncodeMetaData(*record);
    m.local_reference = std::move(local);
    return s_.lib().Add(m);
  }

  testing::SearchFixture s_;
  int indexing_ = 0;
  // Stays the last member: it is built from the fixture and must be destroyed before the host it
  // refers to.
  MediumDetails details_{s_.parts(), s_.host(), [this](const base::Context &) { ++indexing_; }};
};

TEST_F(MediumDetailsTest, TheRecordComesFirstThenTheHostsFile) {
  // The zero width makes the dimensions unknown although the height is given. The half second in
  // the date does not reach the time text.
  s_.host().Describe({.LocalReference = "/p/b.jpg",
                      .Name = "b.jpg",
                      .DateAdded = "2024-03-04T08:05:09.5+02:00",
                      .Size = 1536,
                      .Width = 0,
                      .Height = 100,
                      .Camera = "Cam"});
  // A date that does not parse costs only the date texts; the rest of the item is still shown.
  s_.host().Describe({.LocalReference = "/p/c.jpg",
                      .Name = "c.jpg",
                      .DateAdded = "yesterday",
                      .Width = 10,
                      .Height = 20});
  // The host was told nothing about this path, so the name can only come from the record.
  const int64_t recorded = Add(api::MediaMetaData{.name = "a.jpg"}, "/p/a.jpg");
  const int64_t local = Add(std::nullopt, "/p/b.jpg");
  const int64_t undated = Add(std::nullopt, "/p/c.jpg");
  const int64_t unknown = Add(std::nullopt, "/p/gone.jpg");
  const int64_t nowhere = Add(std::nullopt, std::nullopt);

  EXPECT_EQ(details_.GetMetaData(recorded)->name, "a.jpg");
  // The comparison covers the whole struct, so the fields not named here, dimensions among them,
  // have to be empty.
  EXPECT_EQ(details_.GetMetaData(local), (MediaMetaData{.size_bytes = 1536,
                                                        .size_human = "1.5 kB",
                                                        .name = "b.jpg",
                                                        .date = "04.03.2024",
                                                        .week_day = "Monday",
                                                        .time = "08:05:09 AM",
                                                        .time_zone = "UTC+02:00",
                                                        .camera = "Cam"}));
  const auto no_date = details_.GetMetaData(undated);
  ASSERT_TRUE(no_date);
  EXPECT_EQ(no_date->dimensions, "10x20");
  EXPECT_EQ(no_date->date, "");
  EXPECT_EQ(no_date->time_zone, "");
  EXPECT_EQ(details_.GetMetaData(unknown), std::nullopt);
  EXPECT_THAT(s_.lib().log().Text(), HasSubstr("failed to fetch local item for metadata"));
  EXPECT_EQ(details_.GetMetaData(nowhere), std::nullopt);
  EXPECT_EQ(details_.GetMetaData(404), std::nullopt);
}

TEST_F(MediumDetailsTest, BulkEditsWriteAllOrNothingAndThenIndex) {
  const int64_t a = Add(api::MediaMetaData{.name = "a.jpg"}, std::nullopt);
  const int64_t b = Add(api::MediaMetaData{.name = "b.jpg"}, std::nullopt);

  auto nothing = details_.BulkEditMetadata(kDetailsCtx, {a, b}, std::nullopt, "");
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().Message(), "failed to bulk update metadata: Nothing to update");
  // Month 13 does not parse. The coordinates beside it are valid, which lets the check of the
  // stored record below prove that nothing was written for them either.
  auto bad_time =
      details_.BulkEditMetadata(kDetailsCtx, {a, b}, GPSCoordinates{1, 2}, "2024-13-01T00:00:00Z");
  ASSERT_FALSE(bad_time);
  EXPECT_THAT(bad_time.error().Message(), StartsWith("failed to parse timestamp: "));
  EXPECT_EQ(indexing_, 0);
  EXPECT_FALSE(s_.lib().Stored(a).GetMetaData().value()->gps_coords);

  ASSERT_TRUE(details_.BulkEditMetadata(kDetailsCtx, {a, b}, GPSCoordinates{48.5, 11.25},
                                        "2024-03-04T08:05:09+02:00"));
  for (int64_t id : {a, b}) {
    const api::MediaMetaData record = *s_.lib().Stored(id).GetMetaData().value();
    EXPECT_EQ(record.gps_coords, (api::GpsCoordinates{48.5, 11.25}));
    // 08:05:09 at +02:00 is 06:05:09 in UTC.
    EXPECT_EQ(record.timestamp, base::Time::FromCivil(2024, 3, 4, 6, 5, 9, 0, 0));
  }
  // One start serves the whole call, not one per medium, and the two failed calls added none.
  EXPECT_EQ(indexing_, 1);
}

}  // namespace
}  // namespace brendolax::library
