/*
 * Checks the decoding of sidecars and album files from JSON text. DecodeSidecar has two outputs,
 * the returned metadata and the item passed in: a capture time goes to the record, a fallback date
 * to the item's DateAdded. A key with an unusable value is listed in skipped_keys while the rest
 * is still read. GetMetadataFromJson is checked on a path that leads into a zip, and
 * DecodeAlbumInfo on titles and dates, where it is stricter about wrong types.
 */
#include "core/takeout/sidecar.h"

#include <gtest/gtest.h>

#include "core/base/testing/temp_folder.h"
#include "core/platform/testing/zip_fixture.h"
#include "core/takeout/album_info.h"

namespace brendolax::takeout {
namespace {

// In UTC this is 2020-09-13T12:26:40Z, the text expected wherever it serves as the date added.
constexpr int64_t kSeptember2020 = 1600000000;

// Both outputs of one decoding, so that a test can check which of them a value went to.
struct Decoded {
  SidecarMetadata metadata;
  platform::LocalMediaItem item;
};

Decoded Decode(std::string_view text) {
  Decoded out;
  base::Result<SidecarMetadata> metadata = DecodeSidecar(text, out.item);
  EXPECT_TRUE(metadata) << metadata.error().Message();
  if (metadata) out.metadata = *std::move(metadata);
  return out;
}

TEST(SidecarTest, TakesTheCaptureTimeOrElseAFallbackDate) {
  struct Case {
    std::string_view json;
    base::Time timestamp;
    std::string_view date_added;
  };
  // A usable capture time leaves the date added empty even when "creationTime" is present. The
  // start of 1900 is -2208988800, so -2300000000 lies before it and the creation time is taken
  // instead. Neither that placeholder nor a null time counts as a skipped key.
  const Case cases[] = {
      {R"({"photoTakenTime":{"timestamp":"1600000000"},"creationTime":{"timestamp":"5"}})",
       base::Time::FromUnix(kSeptember2020), ""},
      {R"({"photoTakenTime":{"timestamp":"0"}})", base::Time::FromUnix(0), ""},
      // Before 1900 is a placeholder: the next candidate is taken, as the date
      // added.
      {R"({"photoTakenTime":{"timestamp":"-2300000000"},"creationTime":{"timestamp":"1600000000"}})",
       {},
       "2020-09-13T12:26:40Z"},
      {R"({"date":{"timestamp":"1600000000"}})", {}, "2020-09-13T12:26:40Z"},
      {R"({"photoTakenTime":null,"title":"x"})", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const Decoded d = Decode(c.json);
    EXPECT_EQ(d.metadata.record.timestamp, c.timestamp);
    // Capture times carry no local offset, unlike the album date checked further down.
    EXPECT_EQ(d.metadata.record.timestamp.OffsetSeconds(), 0);
    EXPECT_EQ(d.item.DateAdded, c.date_added);
    EXPECT_TRUE(d.metadata.skipped_keys.empty());
  }
}

TEST(SidecarTest, ReadsPositionDescriptionAndFavourite) {
  Decoded d = Decode(R"({"geoDataExif":{"latitude":0,"longitude":0},"favorited":true,
                         "description":"Lake"})");
  // Zero for both coordinates is a position like any other, not a sign that it is missing.
  EXPECT_EQ(d.metadata.record.gps_coords, (api::GpsCoordinates{0, 0}));
  EXPECT_EQ(d.metadata.record.description, "Lake");
  EXPECT_TRUE(d.item.Liked);

  // "geoData" alone gives no position, and an empty description is stored as none.
  d = Decode(R"({"geoData":{"latitude":1.5,"longitude":2},"favorited":false,"description":""})");
  EXPECT_EQ(d.metadata.record.gps_coords, std::nullopt);
  EXPECT_EQ(d.metadata.record.description, std::nullopt);
  EXPECT_FALSE(d.item.Liked);

  // A description is cut to its first 2000 characters rather than refused.
  d = Decode(R"({"description":")" + std::string(2500, 'd') + R"("})");
  EXPECT_EQ(d.metadata.record.description, std::string(2000, 'd'));
}

TEST(SidecarTest, DropsRawControlBytesAndReadsTheWrappedForm) {
  // The literal mixes raw bytes and JSON escapes: \n and \t put a real line feed and tab into the
  // text, which are dropped, while \\n reaches the decoder as an escape and stays a line break.
  // Hence "two", line feed, "lines" becomes "twolines".
  const std::string plain =
      "{\"description\":\"two\nlines\\nand\ta tab\","
      "\"photoTakenTime\":{\"timestamp\":\"1600000000\"},"
      "\"geoDataExif\":{\"latitude\":47.5,\"longitude\":8.25}}";
  for (const std::string& text : {plain, "{\"albumData\":" + plain + "}"}) {
    const Decoded d = Decode(text);
    EXPECT_EQ(d.metadata.record.description, "twolines\nanda tab");
    EXPECT_EQ(d.metadata.record.timestamp, base::Time::FromUnix(kSeptember2020));
    EXPECT_EQ(d.metadata.record.gps_coords, (api::GpsCoordinates{47.5, 8.25}));
  }
}

TEST(SidecarTest, SkipsUnreadableKeysAndKeepsTheRest) {
  const Decoded d = Decode(R"({"photoTakenTime":{"timestamp":""},
                               "creationTime":{"timestamp":"1600000000"},
                               "geoDataExif":{"latitude":"north"},
                               "description":5, "favorited":"yes"})");
  // The order matters in this comparison. "creationTime" is absent from the list because it was
  // readable and supplied the date added.
  EXPECT_EQ(d.metadata.skipped_keys, (std::vector<std::string>{"photoTakenTime", "geoDataExif",
                                                               "description", "favorited"}));
  EXPECT_EQ(d.item.DateAdded, "2020-09-13T12:26:40Z");
  EXPECT_EQ(d.metadata.record.gps_coords, std::nullopt);

  // An object without a "timestamp" is listed as skipped, whereas a null in its place is not.
  EXPECT_EQ(Decode(R"({"photoTakenTime":{}, "date":"today"})").metadata.skipped_keys,
            (std::vector<std::string>{"photoTakenTime", "date"}));
}

TEST(SidecarTest, FailsOnlyForTextThatIsNoObject) {
  for (std::string_view text : {"", "{\"a\":", "[1,2]", "\"text\"", "{} {}"}) {
    platform::LocalMediaItem item;
    EXPECT_FALSE(DecodeSidecar(text, item)) << text;
  }
  // The text null is the exception: it decodes without error to no metadata.
  EXPECT_TRUE(Decode("null").metadata.skipped_keys.empty());
}

TEST(SidecarTest, ReadsASidecarInsideAnArchive) {
  base::testing::TempFolder folder;
  const std::string archive = folder.Join("takeout-20240102T030405Z.zip");
  // The entry is then addressed by the archive's path followed by its name inside the zip, as if
  // the archive were a folder.
  platform::testing::WriteZip(archive, {{"T/a.jpg.json", R"({"favorited":true})"}});
  ArchiveSet set;
  platform::LocalMediaItem item;
  ASSERT_TRUE(GetMetadataFromJson(set, item, archive + "/T/a.jpg.json"));
  EXPECT_TRUE(item.Liked);
  EXPECT_FALSE(GetMetadataFromJson(set, item, archive + "/T/none.json"));
}

TEST(AlbumInfoTest, ReadsTitleAndLocalDate) {
  base::Result<AlbumInfo> album = DecodeAlbumInfo(
      R"({"title":"Trip","date":{"timestamp":"1600000000","formatted":"x"},
                          "geoData":{"latitude":1},"enrichments":[]})");
  ASSERT_TRUE(album) << album.error().Message();
  EXPECT_EQ(album->name, "Trip");
  EXPECT_EQ(album->creation_time, base::Time::FromUnix(kSeptember2020));
  // The offset is computed for that very moment, so the check holds in whatever time zone the
  // tests run, summer time included.
  EXPECT_EQ(album->creation_time.OffsetSeconds(), base::LocalOffsetAt(kSeptember2020));

  // A missing, zero or unreadable timestamp leaves the time zero without failing the album; a
  // title or date of the wrong JSON type, as in the loop below, fails it.
  for (std::string_view text : {R"({"title":"Trip"})", R"({"date":{"timestamp":"0"}})",
                                R"({"date":{"timestamp":"soon"}})"}) {
    album = DecodeAlbumInfo(text);
    ASSERT_TRUE(album) << text;
    EXPECT_TRUE(album->creation_time.IsZero()) << text;
  }
  for (std::string_view text : {R"({"title":3})", R"({"date":"2020"})", "{"}) {
    EXPECT_FALSE(DecodeAlbumInfo(text)) << text;
  }
}

}  // namespace
}  // namespace brendolax::takeout
