/*
 * Tests the metadata codec from three sides: record to bytes to record, encoded bytes read with
 * the generated message class, and hand-built messages or raw bytes given to Decode. The round
 * trip shows what a record looks like afterwards; the message view shows what is stored, which the
 * round trip can hide because Decode cleans and replaces values too. Hand-built messages carry
 * values that Encode would not write. The time helpers are also called directly.
 */
#include "core/api/metadata_codec.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace brendolax::api {
namespace {

std::string ToHex(crypto::ByteView bytes) { return fmt::format("{:02x}", fmt::join(bytes, "")); }

const Codec kCodec;

MediaMetaData RoundTrip(const MediaMetaData& record) {
  const auto bytes = kCodec.Encode(record);
  EXPECT_TRUE(bytes) << bytes.error().Message();
  const auto decoded = kCodec.Decode(*bytes);
  EXPECT_TRUE(decoded) << decoded.error().Message();
  return *decoded;
}

// The message as other clients see it.
::protobuf::MediaMetaData Message(const MediaMetaData& record) {
  ::protobuf::MediaMetaData message;
  const crypto::Bytes bytes = kCodec.Encode(record).value();
  // Parsed with the generated class and not with Decode, so names are seen before they are reduced
  // to a base name.
  EXPECT_TRUE(message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
  return message;
}

TEST(MetadataCodecTest, EmptyBytesDecodeToAnUnnamedPhotoWithNothingElse) {
  // No bytes are a valid protobuf message in which nothing is set; the name is not left empty
  // because Decode replaces an empty one.
  const MediaMetaData record = kCodec.Decode({}).value();
  MediaMetaData expected;
  expected.name = "unnamed";
  EXPECT_EQ(record, expected);
  EXPECT_TRUE(record.timestamp.IsZero());
}

// The numbers sit where a narrower type would show: 4'000'000'000 does not fit a signed 32-bit
// size, the XXH3 value does not fit a signed 64-bit one, and 65535 is the largest ISO speed Decode
// can return.
TEST(MetadataCodecTest, EveryFieldRoundTrips) {
  MediaMetaData record;
  record.media_type = MediaType::kLive;
  record.name = "IMG_0001.HEIC";
  record.file_size = 4'000'000'000u;
  record.width = 4032;
  record.height = 3024;
  record.gps_coords = GpsCoordinates{-33.5, 151.25};  // exact in 32 bits
  record.device = DeviceInfo{"Maker", "Model 12"};
  record.timestamp = base::Time::FromCivil(2021, 6, 1, 12, 0, 0, 0, 7200);
  record.xxh3_hash = 0xFEDCBA9876543210u;
  record.sha1_hash = crypto::Bytes(20, 0xA9);
  record.photo_meta_data = PhotoMetaData{65535, 0.125f, 4.25f, 1.5f};
  record.video_meta_data = VideoMetaData{12.5f, 29.97f, 18'000'000'000u};
  record.search_labels = {ID(5), ID(-1), ID(INT64_MAX)};
  record.description = "Sunset, ünïcode";
  FaceEmbedding face;
  face.embedding.assign(128, 0.5f);
  face.model = 3;
  face.representation = 1;
  face.top_left_x = 0.25f;
  face.top_left_y = 0.5f;
  face.width = 0.125f;
  face.height = 0.0625f;
  face.cluster_id = ID(77);
  face.id = -9;
  face.excluded_cluster_ids = {ID(1), ID(2)};
  face.is_core_point = true;
  FaceEmbedding unclustered;
  // Three values come back as three, since a face with a non-negative model keeps the length of
  // its vector.
  unclustered.embedding = {1, 2, 3};
  record.face_embeddings = {face, unclustered};

  const MediaMetaData decoded = RoundTrip(record);
  EXPECT_EQ(decoded, record);
  EXPECT_EQ(decoded.timestamp.FormatRFC3339(), "2021-06-01T12:00:00+02:00");
  EXPECT_FALSE(decoded.face_embeddings[1].cluster_id);
}

// A round trip cannot notice two field numbers swapped, since both directions would swap alike.
// The exact bytes can, and bytes already stored depend on them.
TEST(MetadataCodecTest, FieldNumbersAreTheSchemas) {
  MediaMetaData record;
  record.media_type = MediaType::kVideo;
  record.name = "a";
  record.width = 1;
  record.search_labels = {ID(2)};
  // Set but empty, so the field still has to appear in the bytes.
  record.sha1_hash = crypto::Bytes{};
  EXPECT_EQ(ToHex(kCodec.Encode(record).value()), "080112016128016a0208027a00");
}

TEST(MetadataCodecTest, NameRules) {
  // Only the slash separates path parts: x\y.png comes back whole, yet a lone backslash counts as
  // no name.
  const std::pair<std::string, std::string> cases[] = {
      {"a/b/c.jpg", "c.jpg"},
      {"..", "unnamed"},
      {".", "unnamed"},
      {"", "unnamed"},
      {"dir/", "dir"},
      {"a\xff"
       "b.jpg",
       "ab.jpg"},
      {"\\", "unnamed"},
      {"x\\y.png", "x\\y.png"},
  };
  for (const auto& [name, decoded] : cases) {
    MediaMetaData record;
    record.name = name;
    EXPECT_EQ(RoundTrip(record).name, decoded) << name;
  }
  MediaMetaData invalid;
  // The literal is split because a hex escape takes every hex digit that follows, and b is one.
  invalid.name =
      "a\xff\xfe"
      "b.jpg";
  // Read from the message to show that Encode removes the bytes, before Decode has touched the
  // name.
  EXPECT_EQ(Message(invalid).filename(), "ab.jpg");
}

TEST(MetadataCodecTest, TimeRules) {
  struct Case {
    base::Time time;
    bool present;
    uint64_t seconds;
    int32_t offset;
    std::string decoded;
  };
  // The first count is the Unix time 1622541600 plus the 2208988800 seconds from 1900 to 1970.
  const Case cases[] = {
      {base::Time::FromCivil(2021, 6, 1, 12, 0, 0, 0, 7200), true, 3831530400, 7200,
       "2021-06-01T12:00:00+02:00"},
      // Fractions of a second are dropped.
      {base::Time::FromCivil(2021, 6, 1, 10, 0, 0, 900'000'000, 0), true, 3831530400, 0,
       "2021-06-01T10:00:00Z"},
      {base::Time::FromCivil(1899, 12, 31, 23, 59, 59, 0, 0), false, 0, 0, "0001-01-01T00:00:00Z"},
      {base::Time(), false, 0, 0, "0001-01-01T00:00:00Z"},
      // Before the epoch in UTC, but in 1900 in its own zone.
      {base::Time::FromCivil(1900, 1, 1, 0, 30, 0, 0, 3600), true, 0, 3600,
       "1900-01-01T01:00:00+01:00"},
      {base::Time::FromCivil(1900, 1, 1, 0, 0, 0, 0, 0), true, 0, 0, "1900-01-01T00:00:00Z"},
      // The count saturates with the nanoseconds of the span.
      {base::Time::FromCivil(2300, 1, 1, 0, 0, 0, 0, -18000), true, 9223372036, -18000,
       "2192-04-10T18:47:16-05:00"},
  };
  for (const Case& c : cases) {
    const auto info = EncodeTimeInfo(c.time);
    ASSERT_EQ(info.has_value(), c.present) << c.decoded;
    // Without a message the case's seconds and offset go unread.
    if (info) {
      EXPECT_EQ(info->secondssinceepochutc(), c.seconds) << c.decoded;
      EXPECT_EQ(info->secondsutcoffset(), c.offset) << c.decoded;
    }
    MediaMetaData record;
    record.timestamp = c.time;
    EXPECT_EQ(Message(record).has_timeinfo(), c.present);
    EXPECT_EQ(RoundTrip(record).timestamp.FormatRFC3339(), c.decoded);
  }
  EXPECT_TRUE(DecodeTimeInfo(nullptr).IsZero());
  ::protobuf::TimeInfo beyond;
  // Must clamp to the last storable second and not wrap to a negative count.
  beyond.set_secondssinceepochutc(UINT64_MAX);
  EXPECT_EQ(DecodeTimeInfo(&beyond).FormatRFC3339(), "2192-04-10T23:47:16Z");
}

TEST(MetadataCodecTest, EveryDecodedTimeReadsBackFromItsText) {
  // The edges of the offset range and a spread of values between them.
  std::vector<int32_t> offsets = {0,
                                  60,
                                  -60,
                                  30,
                                  -1,
                                  18 * 3600,
                                  -18 * 3600,
                                  18 * 3600 + 60,
                                  25 * 3600,
                                  -86400,
                                  INT32_MIN,
                                  INT32_MAX,
                                  5 * 3600 + 45 * 60};
  uint32_t state = 12345;
  for (int i = 0; i < 500; ++i) {
    state = state * 1664525u + 1013904223u;  // a fixed sequence, the same every run
    offsets.push_back(static_cast<int32_t>(state));
    // Spread over -72000 to 71999 seconds, 20 hours either way, so that both sides of the 18-hour
    // limit are hit; the full 32-bit values above nearly always lie beyond it.
    offsets.push_back(static_cast<int32_t>(state % (40 * 3600)) - 20 * 3600);
  }
  for (const int32_t offset : offsets) {
    SCOPED_TRACE(offset);
    ::protobuf::TimeInfo info;
    info.set_secondssinceepochutc(3831530400);  // 2021-06-01T10:00:00Z
    info.set_secondsutcoffset(offset);
    const base::Time decoded = DecodeTimeInfo(&info);
    EXPECT_EQ(decoded.Unix(), base::Time::FromCivil(2021, 6, 1, 10, 0, 0, 0, 0).Unix());
    // The rule spelled out anew: whole minutes within 64800 seconds either way. So 64860 is
    // dropped for its size and 30 for its seconds, while 20700 stays.
    const bool kept = offset % 60 == 0 && offset >= -18 * 3600 && offset <= 18 * 3600;
    EXPECT_EQ(decoded.OffsetSeconds(), kept ? offset : 0);
    const auto back = base::Time::ParseRFC3339(decoded.FormatRFC3339());
    ASSERT_TRUE(back) << decoded.FormatRFC3339();
    EXPECT_EQ(*back, decoded);
    // Compared on its own, so that the check does not depend on whether equality of times looks at
    // the offset.
    EXPECT_EQ(back->OffsetSeconds(), decoded.OffsetSeconds());
  }
}

TEST(MetadataCodecTest, NarrowedAndWidenedNumbers) {
  MediaMetaData record;
  record.gps_coords = GpsCoordinates{48.208176, 16.373819};
  record.width = (int64_t{1} << 32) + 5;
  record.height = -1;
  const MediaMetaData decoded = RoundTrip(record);
  // The nearest 32-bit float to 48.208176, widened to a double.
  EXPECT_EQ(decoded.gps_coords->latitude, 48.20817565917969);
  EXPECT_EQ(decoded.gps_coords->longitude, static_cast<double>(16.373819f));
  EXPECT_EQ(decoded.width, 5);
  EXPECT_EQ(decoded.height, -1);

  ::protobuf::MediaMetaData message;
  // Too large for 16 bits; Decode keeps 70000 - 65536 = 4464.
  message.mutable_photodetails()->set_isospeed(70000);
  const std::string bytes = message.SerializeAsString();
  EXPECT_EQ(kCodec.Decode(crypto::AsBytes(bytes)).value().photo_meta_data->iso_speed,
            70000 & 0xFFFF);
}

TEST(MetadataCodecTest, FacesWithoutAVectorCarryNone) {
  MediaMetaData record;
  FaceEmbedding hidden;
  hidden.model = -1;
  hidden.embedding.assign(128, 0.75f);
  FaceEmbedding kept;
  // Zero is the smallest model number that keeps its vector.
  kept.model = 0;
  kept.embedding.assign(128, 0.75f);
  record.face_embeddings = {hidden, kept};

  // Checked in the message because a round trip would show 128 zeros whether or not the vector was
  // stored.
  const auto message = Message(record);
  EXPECT_EQ(message.faceembeddings(0).embedding_size(), 0);
  EXPECT_EQ(message.faceembeddings(1).embedding_size(), 128);

  // Whatever a negative model's message holds, it reads back as 128 zeros.
  ::protobuf::MediaMetaData sent;
  auto* face = sent.add_faceembeddings();
  face->set_model(-2);
  face->add_embedding(9);
  const auto decoded = kCodec.Decode(crypto::AsBytes(sent.SerializeAsString())).value();
  EXPECT_EQ(decoded.face_embeddings[0].embedding, std::vector<float>(128, 0.0f));
  EXPECT_EQ(RoundTrip(record).face_embeddings[1].embedding, kept.embedding);
}

TEST(MetadataCodecTest, PresenceOfDescriptionAndHashes) {
  MediaMetaData empty;
  // Set but empty, which must not read back as absent.
  empty.description = "";
  empty.sha1_hash = crypto::Bytes{};
  const MediaMetaData decoded = RoundTrip(empty);
  EXPECT_EQ(decoded.description, "");
  EXPECT_EQ(decoded.sha1_hash, crypto::Bytes{});
  EXPECT_FALSE(decoded.xxh3_hash);

  const MediaMetaData absent = RoundTrip(MediaMetaData{});
  EXPECT_FALSE(absent.description);
  EXPECT_FALSE(absent.sha1_hash);

  MediaMetaData invalid;
  // Ends in the first byte of a two-byte UTF-8 sequence whose second byte is missing.
  invalid.description = "caf\xc3";
  invalid.device = DeviceInfo{"M\xffker", "X"};
  const MediaMetaData cleaned = RoundTrip(invalid);
  EXPECT_EQ(cleaned.description, "caf");
  EXPECT_EQ(cleaned.device->maker, "Mker");
  // A peer's description bytes are not checked by the parser; they are cleaned too.
  ::protobuf::MediaMetaData sent;
  sent.set_description("ok\xff");
  EXPECT_EQ(kCodec.Decode(crypto::AsBytes(sent.SerializeAsString())).value().description, "ok");
}

TEST(MetadataCodecTest, RefusesBytesThatAreNoMessage) {
  const crypto::Bytes cases[] = {
      {0xFF},                          // a field tag cut short
      {0x12, 0x05, 0x61, 0x62, 0x63},  // a name longer than the bytes
      {0x12, 0x01, 0xFF},              // a name that is not UTF-8
  };
  for (const auto& bytes : cases) EXPECT_FALSE(kCodec.Decode(bytes)) << ToHex(bytes);
}

}  // namespace
}  // namespace brendolax::api
