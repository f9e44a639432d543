/*
 * Checks the sidecar decoding through files read with ParseJsonFromFile, and once directly on a
 * JSON value. One test reads a sidecar without wrong values; the other mixes wrong values with
 * good ones, and the good ones must still arrive.
 */
#include "core/sync/radu_item.h"

#include <gtest/gtest.h>

#include "core/base/testing/temp_folder.h"
#include "core/utils/text/json_file.h"

namespace brendolax::sync {
namespace {

constexpr int64_t kSeptember2020 = 1600000000;

TEST(RaduMediaItemTest, DecodesAFileAndGivesPositiveTimesOnly) {
  base::testing::TempFolder folder;
  const std::string path = folder.Write("metadata/a.jpg.json", R"({
      "title":"a.jpg","creationTime":{"timestamp":"1600000000","formatted":"Sep 13"},
      "modificationTime":{"timestamp":"-5"},"geoData":{"latitude":47.5,"longitude":8.25},
      "description":null})");
  RaduMediaItem item;
  ASSERT_TRUE(utils::ParseJsonFromFile(path, item));
  EXPECT_EQ(item.title, "a.jpg");
  EXPECT_EQ(item.creation_time.ToTime(), base::Time::FromUnix(kSeptember2020));
  // The offset is checked besides the instant because ToTime promises the local zone. The expected
  // value is worked out for the same instant, so the test holds in whatever zone it runs.
  EXPECT_EQ(item.creation_time.ToTime().OffsetSeconds(), base::LocalOffsetAt(kSeptember2020));
  EXPECT_TRUE(item.modification_time.ToTime().IsZero());
  EXPECT_TRUE((RaduTimestampDisplay{"0", ""}.ToTime().IsZero()));
  EXPECT_EQ(item.geo_data.latitude, 47.5);
  EXPECT_EQ(item.geo_data.longitude, 8.25);
  EXPECT_EQ(item.description, std::nullopt);
}

TEST(RaduMediaItemTest, AFieldOfTheWrongKindLeavesTheOthersDecoded) {
  base::testing::TempFolder folder;
  const std::string path = folder.Write("metadata/b.jpg.json", R"({
      "title":7,"creationTime":{"timestamp":1600000000,"formatted":"Sep 13"},
      "geoData":{"latitude":"north","longitude":8.25},"description":"the lake"})");
  RaduMediaItem item;
  // Three values are of the wrong kind: the title, the timestamp given as a number and the
  // latitude given as text. The call fails, yet even "formatted", in the same object as the bad
  // timestamp, is kept.
  EXPECT_FALSE(utils::ParseJsonFromFile(path, item));
  EXPECT_EQ(item.title, "");
  EXPECT_EQ(item.creation_time.timestamp, "");
  EXPECT_EQ(item.creation_time.formatted, "Sep 13");
  EXPECT_EQ(item.geo_data.latitude, 0);
  EXPECT_EQ(item.geo_data.longitude, 8.25);
  EXPECT_EQ(item.description, "the lake");

  RaduMediaItem other;
  EXPECT_FALSE(DecodeRaduMediaItem(nlohmann::json::array(), other));
}

}  // namespace
}  // namespace brendolax::sync
