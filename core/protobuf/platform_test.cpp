/*
 * Checks the records that cross the platform interface, first as exact bytes and then through the
 * float-row helpers. The tables go through ExpectWireCases, while the FloatsArray tests call
 * EncodeFloatsArray and DecodeFloatsArray as a pair, so an error on one side shows up as a
 * difference or a failed result.
 */
#include <gtest/gtest.h>

#include "core/protobuf/floats_array.h"
#include "core/protobuf/testing/wire_cases.h"
#include "platform.pb.h"

namespace brendolax::protobuf {
namespace {

using testing::ExpectWireCases;
using testing::Hex;
using testing::Unhex;
using testing::WireCase;

TEST(PlatformWire, RecordsWritePackedRowsAndPlainDefaults) {
  const WireCase rows[] = {
      {"a row is one run of little-endian floats", "data: 1 data: 2",
       "0A 08 00 00 80 3F 00 00 00 40"},
      {"a row also reads unpacked", "data: 1 data: 2", "0D 00 00 80 3F 0D 00 00 00 40", true},
  };
  ExpectWireCases<::platform::FloatArray>(rows);

  // The run is 11 bytes (0B): one for 1 and ten for -1, which is sign-extended to 64 bits.
  const WireCase longs[] = {
      {"longs are packed", "data: 1 data: -1", "0A 0B 01 FF FF FF FF FF FF FF FF FF 01"},
  };
  ExpectWireCases<::platform::LongArray>(longs);

  const WireCase pages[] = {
      {"an item without a type is a photo", "next_cursor: \"c\" count: 1 items { uri: \"/a.jpg\" }",
       "12 01 63 18 01 2A 08 0A 06 2F 61 2E 6A 70 67"},
      {"a motion photo that is hidden and liked",
       "items { type: LOCAL_MEDIA_ITEM_TYPE_MOTION_PHOTO hidden: true liked: true }",
       "2A 06 28 02 30 01 38 01"},
      {"the access permission from the shared records", "permission: FULL", "20 02"},
  };
  ExpectWireCases<::platform::LocalMediaItems>(pages);

  const WireCase albums[] = {
      {"album names keep their order", "albums: \"B\" albums: \"A\"", "0A 01 42 0A 01 41"},
  };
  ExpectWireCases<::platform::LocalMediaAlbums>(albums);
}

TEST(FloatsArray, RowsRoundTripInOrder) {
  // The empty middle row would expose a codec that drops rows without values and shifts the later
  // ones up.
  const FloatRows rows = {{1.0f, -2.5f}, {}, {0.25f}};
  const auto bytes = EncodeFloatsArray(rows);
  ASSERT_TRUE(bytes.has_value());
  const auto back = DecodeFloatsArray(*bytes);
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  EXPECT_EQ(*back, rows);
}

TEST(FloatsArray, NoRowsAreNoBytes) {
  const auto bytes = EncodeFloatsArray({});
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, "");
  const auto back = DecodeFloatsArray("");
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->empty());
}

TEST(FloatsArray, BytesCutShortAreAnError) {
  // The outer array announces six bytes but five follow, and the inner run announces four but has
  // three, so decoding must fail instead of returning a partial row.
  const auto back = DecodeFloatsArray(Unhex("0A 06 0A 04 00 00 80"));
  ASSERT_FALSE(back.has_value());
  EXPECT_NE(back.error().Message().find("platform.NestedFloatArray"), std::string::npos);
}

}  // namespace
}  // namespace brendolax::protobuf
