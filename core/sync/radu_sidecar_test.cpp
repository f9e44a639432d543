/*
 * Checks where a sidecar is looked for and what it changes in a record. The path test only
 * compares text; the others put files into a temporary folder, mostly through the fixture's Apply,
 * and look at the record afterwards. The medium IMG_1.jpg itself is never written, since only its
 * path matters.
 */
#include "core/sync/radu_sidecar.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/testing/temp_folder.h"

namespace brendolax::sync {
namespace {

using base::Time;

// 2019-06-01, 2020-06-01 and 2021-06-01, midnight UTC.
constexpr int64_t k2019 = 1559347200;
constexpr int64_t k2020 = 1590969600;
constexpr int64_t k2021 = 1622505600;

// Joins raw JSON text: `creation` must be a complete value, and `rest` must bring its own leading
// comma, as the geoData and description cases do.
std::string Sidecar(const std::string& creation, const std::string& rest = "") {
  return R"({"title": "IMG_1.jpg", "creationTime": )" + creation + rest + "}";
}
// The seconds are quoted because the decoder wants a string; a bare number serves in the tests
// below as the value of the wrong kind.
std::string Stamp(int64_t seconds) {
  return R"({"timestamp": ")" + std::to_string(seconds) + R"(", "formatted": "x"})";
}

TEST(RaduSidecar, LiesInTheMetadataFolderBesideTheFileUnderItsWholeName) {
  EXPECT_EQ(RaduSidecarPath("/p/x/IMG_1.jpg"), "/p/x/metadata/IMG_1.jpg.json");
  // The trailing slash must go before the split, or the name after the last slash would be empty.
  EXPECT_EQ(RaduSidecarPath("/p/x/IMG_1.jpg/"), "/p/x/metadata/IMG_1.jpg.json");
  EXPECT_EQ(RaduSidecarPath("IMG_1.jpg"), "./metadata/IMG_1.jpg.json");
  EXPECT_EQ(RaduSidecarPath("/IMG_1.jpg"), "/metadata/IMG_1.jpg.json");
  EXPECT_EQ(RaduSidecarPath(""), "./metadata/..json");
}

class RaduSidecarApply : public ::testing::Test {
 protected:
  // Applies `sidecar`, stored as the sidecar of IMG_1.jpg, to `meta`.
  api::MediaMetaData Apply(const std::string& sidecar, api::MediaMetaData meta = {}) {
    // `meta` came in by value, so one call's changes do not leak into the next, while the file is
    // written under the same name each time.
    folder_.Write("metadata/IMG_1.jpg.json", sidecar);
    ApplyRaduSidecar(folder_.Join("IMG_1.jpg"), "IMG_1.jpg", meta);
    return meta;
  }
  api::MediaMetaData Taken(int64_t seconds) {
    api::MediaMetaData meta;
    meta.timestamp = Time::FromUnix(seconds);
    return meta;
  }

  base::testing::TempFolder folder_;
};

TEST_F(RaduSidecarApply, TheEarlierCaptureTimeWins) {
  struct Case {
    std::string sidecar;
    api::MediaMetaData meta;
    Time expected;
  };
  // A record without a time takes the sidecar's, a later sidecar time (2021 against 2020) changes
  // nothing, and a zero or absent one counts as none.
  const Case cases[] = {
      {Sidecar(Stamp(k2019)), Taken(k2020), Time::FromUnix(k2019)},
      {Sidecar(Stamp(k2021)), Taken(k2020), Time::FromUnix(k2020)},
      {Sidecar(Stamp(k2019)), {}, Time::FromUnix(k2019)},
      {Sidecar(Stamp(0)), Taken(k2020), Time::FromUnix(k2020)},
      {R"({"title": "IMG_1.jpg"})", Taken(k2020), Time::FromUnix(k2020)},
      // A timestamp of the wrong kind spoils only the time.
      {Sidecar(R"({"timestamp": 1559347200})"), Taken(k2020), Time::FromUnix(k2020)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Apply(c.sidecar, c.meta).timestamp, c.expected) << c.sidecar;
  }
}

TEST_F(RaduSidecarApply, APositionWithoutZerosFillsARecordWithoutOne) {
  const std::string geo = R"(, "geoData": {"latitude": 48.5, "longitude": 10.25})";
  const api::MediaMetaData filled = Apply(Sidecar(Stamp(k2019), geo));
  ASSERT_TRUE(filled.gps_coords);
  EXPECT_EQ(filled.gps_coords->latitude, 48.5);
  EXPECT_EQ(filled.gps_coords->longitude, 10.25);

  // The zero latitude rules out the whole position, although the longitude is 10.
  EXPECT_FALSE(
      Apply(Sidecar(Stamp(k2019), R"(, "geoData": {"latitude": 0, "longitude": 10})")).gps_coords);
  api::MediaMetaData placed;
  placed.gps_coords = api::GpsCoordinates{1, 2};
  // The record's own latitude of 1 stays, against 48.5 in the sidecar.
  EXPECT_EQ(Apply(Sidecar(Stamp(k2019), geo), placed).gps_coords->latitude, 1);
  // Still taken when another field does not decode.
  EXPECT_TRUE(Apply(Sidecar(R"({"timestamp": 5})", geo)).gps_coords);
}

TEST_F(RaduSidecarApply, ADescriptionReplacesTheRecordsCutAtAWholeCharacter) {
  api::MediaMetaData described;
  described.description = "old";
  const auto with = [](const std::string& text) {
    return Sidecar(Stamp(k2019), R"(, "description": ")" + text + R"(")");
  };
  EXPECT_EQ(Apply(with("new"), described).description, "new");
  EXPECT_EQ(Apply(with(""), described).description, "old");
  EXPECT_EQ(Apply(Sidecar(Stamp(k2019), R"(, "description": null)"), described).description, "old");
  // One-byte characters can fill the limit exactly, so 2500 of them become 2000.
  EXPECT_EQ(Apply(with(std::string(2500, 'a'))).description, std::string(2000, 'a'));
  // "é" is two bytes: the one that would straddle the limit is left out whole.
  std::string accents = "a";
  // The leading "a" puts the two-byte characters at odd offsets, so the one at offset 1999 would
  // cross the limit of 2000; without it the cut would fall between two characters and prove
  // nothing.
  for (int i = 0; i < 1200; ++i) accents += "é";
  EXPECT_EQ(Apply(with(accents)).description->size(), 1999u);
}

TEST_F(RaduSidecarApply, WithoutASidecarOrWithABrokenOneNothingChanges) {
  api::MediaMetaData meta = Taken(k2020);
  ApplyRaduSidecar(folder_.Join("IMG_1.jpg"), "IMG_1.jpg", meta);  // no metadata folder
  EXPECT_EQ(meta.timestamp, Time::FromUnix(k2020));

  // From here on the metadata folder exists, so the second call gets past the folder check and
  // stops at the missing file. This must come before Apply, which writes the sidecar under its
  // right name.
  folder_.Write("metadata/IMG_1.json", Sidecar(Stamp(k2019)));  // named without the extension
  ApplyRaduSidecar(folder_.Join("IMG_1.jpg"), "IMG_1.jpg", meta);
  EXPECT_EQ(meta.timestamp, Time::FromUnix(k2020));

  // Now the sidecar is found but does not parse, the last way to end with an unchanged record.
  const api::MediaMetaData broken = Apply("{not json", Taken(k2020));
  EXPECT_EQ(broken.timestamp, Time::FromUnix(k2020));
  EXPECT_FALSE(broken.gps_coords);
  EXPECT_FALSE(broken.description);
}

}  // namespace
}  // namespace brendolax::sync
