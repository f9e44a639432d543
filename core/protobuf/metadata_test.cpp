/*
 * Fixes the byte layout of the photo metadata message and its nested records. The first test runs
 * a table through ExpectWireCases; the other two call Encode and Decode directly, because a
 * 512-byte vector and refused text do not fit a table of hex and text. Together they cover
 * presence, packing, unknown fields and the UTF-8 check.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/protobuf/testing/wire_cases.h"
#include "core/protobuf/wire.h"
#include "sync/metadata.pb.h"

namespace brendolax::protobuf {
namespace {

using testing::ExpectWireCases;
using testing::Hex;
using testing::Unhex;
using testing::WireCase;

TEST(MetadataWire, FieldsWritePresencePackingAndNumbersAsReadersExpect) {
  // Fields from 16 upwards need a two-byte key: description is 17*8+2 = 138, written 8A 01.
  // Negative int32 values are widened to 64 bits first, which is why the offset of -18000 fills
  // ten bytes.
  const WireCase cases[] = {
      {"a photo with nothing else set is empty", "", ""},
      {"a live photo writes its type", "type: MEDIA_TYPE_LIVE_PHOTO", "08 02"},
      {"a hash of zero is written and read back as present", "xxh3Hash: 0", "70 00"},
      {"1970 in the 1900 epoch, a zero offset not written",
       "timeInfo { SecondsSinceEpochUTC: 2208988800 }", "3A 06 08 80 FD A9 9D 08"},
      {"an offset west of UTC is a ten-byte varint", "timeInfo { SecondsUTCOffset: -18000 }",
       "3A 0B 10 B0 F3 FE FF FF FF FF FF FF 01"},
      {"an empty but present camera", "deviceInfo { }", "42 00"},
      {"a latitude keeps 32-bit precision", "gps { lat: 48.2082 }", "4A 05 0D 32 D5 40 42"},
      {"an empty description that is set is written", "description: \"\"", "8A 01 00"},
      {"search labels keep their order",
       "searchLabels { remoteID: 3 } searchLabels { remoteID: 1 }", "6A 02 08 03 6A 02 08 01"},
      {"a low-quality face carries no vector", "faceEmbeddings { model: -1 }",
       "82 01 0B 10 FF FF FF FF FF FF FF FF FF 01"},
      {"a face measured in 1920le",
       "faceEmbeddings { representationType: REPRESENTATION_TYPE_1920LE }", "82 01 02 18 01"},
      {"a person without a service id is still written", "faceEmbeddings { clusterId: 0 }",
       "82 01 02 40 00"},
      {"syncId is field 10", "faceEmbeddings { syncId: 5 }", "82 01 02 50 05"},
      {"a face's field 9 is undeclared and kept", "faceEmbeddings { 9: 7 }", "82 01 02 48 07"},
      {"the reserved field 12 is undeclared and kept", "12: 1", "60 01"},
      {"excluded persons are packed",
       "faceEmbeddings { excludedClusterIds: 1 excludedClusterIds: 2 }", "82 01 04 5A 02 01 02"},
      {"excluded persons also read unpacked",
       "faceEmbeddings { excludedClusterIds: 1 excludedClusterIds: 2 }", "82 01 04 58 01 58 02",
       true},
  };
  ExpectWireCases<::protobuf::MediaMetaData>(cases);
}

TEST(MetadataWire, AnEmbeddingIsOnePackedRunOf512Bytes) {
  ::protobuf::FaceEmbedding face;
  face.set_model(1);
  for (int i = 0; i < 128; ++i) face.add_embedding(0.088f);

  const auto bytes = Encode(face);
  ASSERT_TRUE(bytes.has_value());
  // Key 0A is field 1 with a length; 128 floats of four bytes make 512, which as a varint is 80 04
  // (0 + 4*128).
  EXPECT_EQ(Hex(bytes->substr(0, 3)), "0A 80 04");
  EXPECT_EQ(bytes->size(), 3u + 512u + 2u);  // the run, then model (10 01)
  const auto back = Decode<::protobuf::FaceEmbedding>(*bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->embedding_size(), 128);
}

TEST(MetadataWire, AFileNameThatIsNotUtf8FailsBothWays) {
  ::protobuf::MediaMetaData meta;
  // C3 opens a two-byte UTF-8 sequence, but 28 is a plain parenthesis and not a continuation byte,
  // so the name is invalid.
  meta.set_filename("IMG\xC3\x28.jpg");
  const auto written = Encode(meta);
  ASSERT_FALSE(written.has_value());
  EXPECT_NE(written.error().Message().find("protobuf.MediaMetaData.fileName"), std::string::npos);

  // Field 2 with the same two bad bytes, built by hand since Encode refuses to produce them.
  EXPECT_FALSE(Decode<::protobuf::MediaMetaData>(Unhex("12 02 C3 28")).has_value());
  // Bytes carry no such check: a description may hold anything.
  EXPECT_TRUE(Decode<::protobuf::MediaMetaData>(Unhex("8A 01 02 C3 28")).has_value());
}

}  // namespace
}  // namespace brendolax::protobuf
