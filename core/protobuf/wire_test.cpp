/*
 * These tests pin the codec's behaviour with hand-written input: which bytes are refused, what
 * survives a round trip, and which field an encoding error names. The last one swaps the
 * process-wide default logger for a recording handler, decodes bad text and checks that the
 * runtime's complaint arrived there.
 */
#include "core/protobuf/wire.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/log.h"
#include "core/location.pb.h"
#include "core/name.pb.h"
#include "core/protobuf/testing/wire_cases.h"
#include "sync/metadata.pb.h"

namespace brendolax::protobuf {
namespace {

using testing::Hex;
using testing::Unhex;

// Each input breaks one rule of the format. In 08 80 the byte 80 has its continuation bit set and
// nothing follows; in 12 05 61 field 2 announces five bytes and one is left.
TEST(Decode, BytesThatAreNoValidEncodingFail) {
  const struct {
    const char* name;
    const char* hex;
  } cases[] = {
      {"cut short inside a varint", "08 80"},
      {"a length that runs past the end", "12 05 61"},
      {"field number 0", "00 01"},
      {"an end-group tag without its start", "0C"},
      {"the undefined wire type 7", "0F 00"},
      {"a sub-message cut short", "3A 06 08 80 FD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = Decode<::protobuf::MediaMetaData>(Unhex(c.hex));
    ASSERT_FALSE(decoded.has_value());
    EXPECT_NE(decoded.error().Message().find("failed to decode protobuf.MediaMetaData"),
              std::string::npos);
  }
}

TEST(Decode, UnknownFieldsAndMismatchedWireTypesAreKeptForTheNextEncoding) {
  // Field 4 is not declared; field 2 (a string) arrives as a varint.
  const std::string bytes = Unhex("20 05 10 07 08 01");
  const auto decoded = Decode<::protobuf::MediaMetaData>(bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->type(), ::protobuf::MEDIA_TYPE_VIDEO);
  EXPECT_EQ(decoded->filename(), "");
  // Known fields are written first, then the unknown ones in order of arrival, so 08 01 moves to
  // the front. The 10 07 is field 2 with wire type 0, which does not fit a string and is therefore
  // kept as unknown.
  EXPECT_EQ(Hex(Encode(*decoded).value()), "08 01 20 05 10 07");
}

TEST(Decode, ReplacesWhatTheMessageHeldBefore) {
  ::protobuf::MediaMetaData meta;
  meta.set_filename("old.jpg");
  // The input sets only field 3, so the old filename vanishes only if decoding clears the message
  // first.
  ASSERT_TRUE(Decode(Unhex("18 01"), meta).has_value());
  EXPECT_EQ(meta.ShortDebugString(), "sizeInBytes: 1");
}

TEST(Encode, TextThatIsNotUtf8FailsWhereverItSits) {
  ::protobuf::GeoHashData tile;
  tile.add_regionshapes()->set_countryid("A\xFF");
  ::protobuf::LanguageValues names;
  names.add_values()->add_values("ok");
  // The valid first value makes the walk go on to a later element.
  names.mutable_values(0)->add_values("\xED\xA0\x80");  // a surrogate
  ::protobuf::MultiLanguageValues native;
  (*native.mutable_values())["\xC0\xAF"];

  const struct {
    const char* name;
    const google::protobuf::Message* message;
    const char* field;
  } cases[] = {
      {"in a repeated sub-message", &tile, "protobuf.RegionShape.countryID"},
      {"in a repeated string", &names, "protobuf.LanguageValue.values"},
      {"in a map key", &native, "protobuf.MultiLanguageValues.ValuesEntry.key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto written = Encode(*c.message);
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().Message().find(c.field), std::string::npos)
        << written.error().Message();
  }
}

class RecordingHandler : public base::Handler {
 public:
  bool Enabled(base::Level) const override { return true; }
  void Handle(const base::Record& record) override {
    std::lock_guard lock(mu_);
    records_.push_back(record);
  }
  std::shared_ptr<base::Handler> WithAttrs(base::AttrList) const override { return nullptr; }
  std::shared_ptr<base::Handler> WithGroup(std::string_view) const override { return nullptr; }
  std::vector<base::Record> records() {
    std::lock_guard lock(mu_);
    return records_;
  }

 private:
  std::mutex mu_;
  std::vector<base::Record> records_;
};

TEST(RuntimeLogs, GoToTheDefaultLoggerNotStandardError) {
  const base::Logger previous = base::DefaultLogger();
  auto handler = std::make_shared<RecordingHandler>();
  base::SetDefaultLogger(base::Logger(handler));
  // C3 opens a two-byte sequence that 28 cannot continue, so the framing is sound and only the
  // UTF-8 check fails.
  const auto decoded = Decode<::protobuf::MediaMetaData>(Unhex("12 02 C3 28"));
  // Restored ahead of the assertions, since a failing ASSERT leaves the test at once and would
  // keep the recorder installed for later tests.
  base::SetDefaultLogger(previous);

  ASSERT_FALSE(decoded.has_value());
  const auto records = handler->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, base::kLevelError);
  EXPECT_NE(records[0].message.find("protobuf.MediaMetaData.fileName"), std::string::npos);
  ASSERT_EQ(records[0].attrs.size(), 1u);
  EXPECT_EQ(records[0].attrs[0].key, "source");
}

}  // namespace
}  // namespace brendolax::protobuf
