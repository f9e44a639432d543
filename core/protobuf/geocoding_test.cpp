/*
 * Pins the wire bytes of the map-tile and place-name messages. ExpectWireCases runs the tables in
 * both directions, from hex to message to text and back to hex. Map entries get a separate test
 * built on Decode, since what counts there is that two byte orders give equal messages. In the
 * hex, a field's key is its number times 8 plus its wire type.
 */
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include "core/location.pb.h"
#include "core/name.pb.h"
#include "core/protobuf/testing/wire_cases.h"
#include "core/protobuf/wire.h"

namespace brendolax::protobuf {
namespace {

using testing::ExpectWireCases;
using testing::Unhex;
using testing::WireCase;

TEST(LocationWire, TilesReadPresenceCategoriesAndShapes) {
  // A varint holds seven bits a byte, lowest group first: 2782113 is 33 + 103*128 + 41*16384 +
  // 1*2097152, hence A1 E7 A9 01.
  const WireCase cases[] = {
      {"a tile without regions or places is empty", "", ""},
      {"a region without a country code", "regionShapes { regionID: 2782113 }",
       "0A 05 08 A1 E7 A9 01"},
      {"a present but empty country code", "regionShapes { countryID: \"\" }", "0A 02 12 00"},
      {"a city writes no category", "cities { locationId: 7 }", "12 02 10 07"},
      {"a city district writes 20 01", "cities { category: CITY_DISTRICT }", "12 02 20 01"},
      {"a box and a ring of points",
       "regionShapes { boundingBox { southWest { lat: 1 } northEast { long: 2 } } "
       "geometry { rings { points { lat: 1 long: 2 } } } }",
       "0A 20 1A 0E 0A 05 0D 00 00 80 3F 12 05 15 00 00 00 40 "
       "22 0E 0A 0C 0A 0A 0D 00 00 80 3F 15 00 00 00 40"},
  };
  ExpectWireCases<::protobuf::GeoHashData>(cases);
}

TEST(NameWire, NameFilesReadLanguagesAndNamesInOrder) {
  // A map entry writes its key and value even when both are empty, so this entry still has the
  // four bytes 0A 00 12 00.
  const WireCase native[] = {
      {"the native entry under the empty key", "values { key: \"\" value { } }",
       "0A 04 0A 00 12 00"},
      {"one language", "values { key: \"de\" value { values { key: 1 values: \"Wien\" } } }",
       "0A 10 0A 02 64 65 12 0A 0A 08 08 01 12 04 57 69 65 6E"},
  };
  ExpectWireCases<::protobuf::MultiLanguageValues>(native);

  const WireCase language[] = {
      {"a language code is read without effect", "language: \"de\"", "12 02 64 65"},
      {"several names keep their order", "values { key: 5 values: \"Wien\" values: \"Vienna\" }",
       "0A 10 08 05 12 04 57 69 65 6E 12 06 56 69 65 6E 6E 61"},
  };
  ExpectWireCases<::protobuf::LanguageValues>(language);
}

TEST(NameWire, MapEntriesReadTheSameInAnyOrder) {
  // "de" with no names; "hr" with a present, empty language code.
  const std::string de = "0A 06 0A 02 64 65 12 00";
  const std::string hr = "0A 08 0A 02 68 72 12 02 12 00";
  const auto forward = Decode<::protobuf::MultiLanguageValues>(Unhex(de + " " + hr));
  const auto backward = Decode<::protobuf::MultiLanguageValues>(Unhex(hr + " " + de));
  ASSERT_TRUE(forward.has_value() && backward.has_value());
  EXPECT_EQ(forward->values_size(), 2);
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*forward, *backward));
  // The value stored under hr is the two bytes 12 00, field 2 with length zero, so the field
  // counts as set.
  EXPECT_TRUE(forward->values().at("hr").has_language());
}

}  // namespace
}  // namespace brendolax::protobuf
