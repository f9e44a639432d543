/*
 * Checks the three codecs on empty input, on bytes that do not parse, on a wire message built by
 * hand and on their own round trips. The hand-built message covers what encoding cannot produce,
 * such as an unknown category.
 */
#include "core/geocoding/codecs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/location.pb.h"

namespace brendolax::geocoding {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(CodecsTest, ZeroBytesDecodeToEmptyRecords) {
  EXPECT_EQ(LocationCodec().Decode("").value(), GeoHashData{});
  EXPECT_THAT(NameCodec().Decode("").value(), IsEmpty());
  EXPECT_THAT(MultiLangCodec().Decode("").value(), IsEmpty());
}

TEST(CodecsTest, BytesThatAreNoMessageFail) {
  // Each byte has its continuation bit set, so the first varint, a field tag, is still unfinished
  // when the input ends.
  const std::string garbage = "\xff\xff\xff\xff";
  EXPECT_FALSE(LocationCodec().Decode(garbage));
  EXPECT_FALSE(NameCodec().Decode(garbage));
  EXPECT_FALSE(MultiLangCodec().Decode(garbage));
}

TEST(CodecsTest, TileReadsCountryPresenceAndCategories) {
  ::protobuf::GeoHashData wire;
  wire.add_regionshapes()->set_regionid(1);  // no country code
  auto* empty_code = wire.add_regionshapes();
  empty_code->set_regionid(2);
  // Set but empty, unlike the region above, which never sets the field; both must decode to an
  // empty country code.
  empty_code->set_countryid("");
  wire.add_regionshapes()->set_countryid("AT");
  // The value 7 is neither of the two named categories and must come back as kOther.
  const ::protobuf::LocationCategory categories[] = {::protobuf::CITY, ::protobuf::CITY_DISTRICT,
                                                     static_cast<::protobuf::LocationCategory>(7)};
  for (auto category : categories) wire.add_cities()->set_category(category);

  const GeoHashData tile = LocationCodec().Decode(wire.SerializeAsString()).value();
  ASSERT_EQ(tile.region_shapes.size(), 3u);
  EXPECT_EQ(tile.region_shapes[0].country_id, "");
  EXPECT_EQ(tile.region_shapes[1].country_id, "");
  EXPECT_EQ(tile.region_shapes[2].country_id, "AT");
  ASSERT_EQ(tile.cities.size(), 3u);
  EXPECT_EQ(tile.cities[0].category, LocationCategory::kCity);
  EXPECT_EQ(tile.cities[1].category, LocationCategory::kCityDistrict);
  EXPECT_EQ(tile.cities[2].category, LocationCategory::kOther);
}

TEST(CodecsTest, TileRoundTripKeepsEverythingButUnknownCategories) {
  GeoHashData tile;
  // The nested lists hold 3, 2 and 1 points, so grouping as well as order has to survive.
  tile.region_shapes.push_back(
      {2782113,
       "AT",
       {{46.4f, 9.5f}, {49.0f, 17.2f}},
       {{{{{46.4f, 9.5f}, {49.0f, 9.5f}, {49.0f, 17.2f}}, {{47.0f, 10.0f}, {47.5f, 10.5f}}}},
        {{{{48.1f, 16.2f}}}}}});
  tile.cities = {{{48.2f, 16.37f}, 2761369, 2782113, LocationCategory::kCity},
                 {{48.21f, 16.36f}, 2775259, 2782113, LocationCategory::kCityDistrict},
                 {{47.0f, 15.4f}, 3, 0, LocationCategory::kOther}};
  const LocationCodec codec;
  GeoHashData again = codec.Decode(codec.Encode(tile).value()).value();
  // kOther is written as a city, so the third entry comes back changed. It is put back below so
  // that one comparison covers the rest of the tile.
  EXPECT_EQ(again.cities[2].category, LocationCategory::kCity);
  again.cities[2].category = LocationCategory::kOther;
  EXPECT_EQ(again, tile);
}

TEST(CodecsTest, NameFilesKeepOrderAndRepeatedPlaces) {
  // Place 5 occurs twice with place 7 between, and 7 has no names: merging by identifier or
  // dropping empty entries would fail here.
  const LanguageValues names = {{5, {"Wien", "Vienna"}}, {7, {}}, {5, {"Wean"}}};
  const NameCodec codec;
  EXPECT_EQ(codec.Decode(codec.Encode(names).value()).value(), names);

  const LanguageValuesByLang native = {{"de", names}, {"", {{9, {"Ö"}}}}};
  const MultiLangCodec multi;
  EXPECT_EQ(multi.Decode(multi.Encode(native).value()).value(), native);
}

}  // namespace
}  // namespace brendolax::geocoding
