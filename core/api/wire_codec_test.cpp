/*
 * Checks the JSON codec from both ends: literal text is decoded into the service's records and
 * compared field by field, and records are encoded and compared with the exact text expected.
 * Tests that expect success go through ToJsonText and FromJsonText, which also fail the test on a
 * codec error; those that expect a refusal call wire::Decode or wire::Encode directly to look at
 * the error. The parsing step is also run alone, through wire::ParseFirstValue with the ReadsOf a
 * record, to show which keys survive it. Expected texts have their keys in byte order, so a new
 * field belongs at its sorted place.
 */
#include "core/api/wire_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/api/account_records.h"
#include "core/api/collection_records.h"
#include "core/api/media_records.h"
#include "core/api/paging_fields.h"
#include "core/api/search_label_records.h"
#include "core/api/share_records.h"
#include "core/base/testing/comma_locale.h"

namespace brendolax::api {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

template <class T>
std::string ToJsonText(const T& value) {
  wire::EncodeState state;
  const std::string text = wire::Encode(value, state).dump();
  EXPECT_FALSE(state.error);
  return text;
}

// A failed decode is reported with the codec's message but does not stop the test: the caller
// still gets the value, with whatever was read before the failure.
template <class T>
T FromJsonText(std::string_view text) {
  T value{};
  auto decoded = wire::Decode(text, value);
  EXPECT_TRUE(decoded) << decoded.error().Message();
  return value;
}

TEST(WireCodecTest, MediaWithKeyReadsEmbeddedKeysBesideItsOwn) {
  // The id and creator arrive as decimal text and the byte fields as base64: "AQI=" is the bytes
  // 1, 2 and "AwQ=" is 3, 4. The key "unknown" belongs to no field and must not fail the decode.
  const auto item = FromJsonText<MediaWithKey>(
      R"({"i":"42","u":"2026-01-02T03:04:05.5+01:00","s":1,"v":3,"f":4,"ty":2,"t":99,"a":1.5,)"
      R"("m":"AQI=","by":"7","k":"AwQ=","li":true,"hi":true,"unknown":[1,2]})");
  EXPECT_EQ(item.media.default_fields.id.Value(), 42);
  // The time is formatted back with its +01:00 offset and its half second, so neither is lost by a
  // change to UTC or to whole seconds.
  EXPECT_EQ(item.media.default_fields.updated_at.FormatRFC3339(), "2026-01-02T03:04:05.5+01:00");
  EXPECT_EQ(item.media.default_fields.status, MediaStatus::kUploaded);
  EXPECT_EQ(item.media.default_fields.version, 3);
  EXPECT_EQ(item.media.default_fields.format, 4);
  EXPECT_EQ(item.media.type, MediaType::kLive);
  EXPECT_EQ(item.media.timestamp, 99);
  EXPECT_EQ(item.media.aspect_ratio, 1.5f);
  EXPECT_EQ(item.media.cry_meta, (Bytes{1, 2}));
  EXPECT_EQ(item.media.created_by.Value(), 7);
  EXPECT_EQ(item.cry_key, (Bytes{3, 4}));
  EXPECT_TRUE(item.media.liked);
  EXPECT_TRUE(item.media.hidden);

  // Written back with the same flat keys, omitted empties left out.
  MediaWithKey plain;
  // A time left unset would be written as year 1, as the empty page in the last test shows; the
  // Unix epoch gives the expected text a plain value. The time, the aspect ratio and the key are
  // written even when empty.
  plain.media.default_fields.updated_at = base::Time::FromUnix(0);
  EXPECT_EQ(ToJsonText(plain), R"({"a":0.0,"k":null,"u":"1970-01-01T00:00:00Z"})");
}

TEST(WireCodecTest, KeysMatchWithoutRegardToCase) {
  // The same map is sent under "uploadUrls" and "UploadUrls". Only the field's key is matched
  // loosely; the entries are then looked up by their exact name, "orig".
  const auto response =
      FromJsonText<CreateMediaResponse>(R"({"uploadUrls":{"orig":"https://u/1"}})");
  EXPECT_EQ(response.upload_urls.at("orig"), "https://u/1");
  const auto same = FromJsonText<CreateMediaResponse>(R"({"UploadUrls":{"orig":"https://u/2"}})");
  EXPECT_EQ(same.upload_urls.at("orig"), "https://u/2");
  const auto settings = FromJsonText<KdfSettings>(R"({"ALGORITHM":"x","Iterations":5})");
  EXPECT_EQ(settings.algorithm, "x");
  EXPECT_EQ(settings.iterations, 5u);
}

TEST(WireCodecTest, OuterFieldTakesAKeyItsEmbeddedRecordAlsoHas) {
  // Both the outer record and its embedded media have a field for "by". The object goes to the
  // outer created_by, and the embedded identifier stays 0 instead of refusing a value that is not
  // an identifier.
  const auto item = FromJsonText<ReceivedShareMediaItem>(
      R"({"i":"3","by":{"id":"8","firstName":"Anna","lastName":"Berg"},"ci":"4","cms":1})");
  // Has to be an ASSERT, because the next lines dereference the optional.
  ASSERT_TRUE(item.created_by);
  EXPECT_EQ(item.created_by->id.Value(), 8);
  EXPECT_EQ(item.created_by->first_name, "Anna");
  EXPECT_EQ(item.media.created_by.Value(), 0);
  EXPECT_EQ(item.collection_media_status, CollectionMediaKeyStatus::kRemoved);

  ReceivedShareMediaItem out;
  out.media.created_by = ID(99);  // hidden behind the uploader's key
  out.created_by = User{ID(8), "A", "B"};
  EXPECT_THAT(ToJsonText(out), HasSubstr(R"("by":{"firstName":"A","id":"8","lastName":"B"})"));
}

// Whether an empty value is written is decided field by field: the push request writes
// "hidden":false, while the kept label leaves its false delete mark out. Each case pins one such
// choice as exact text.
TEST(WireCodecTest, RecordRulesOfTheRequests) {
  struct Case {
    std::string name;
    std::string json;
    std::string want;
  };
  PushMediaRequestItem push{ID(4), MediaStatus::kUploaded, Bytes{9}, false, false, 1};
  CreateCollectionRequest collection{Bytes{1}, Bytes{2}, std::nullopt};
  UpdateSearchLabelRequestEntry keep{ID(5), Bytes{1}, false};
  ReceivedShare share;
  // One second and 500,000,000 nanoseconds after the epoch, at an offset of 3600 seconds, which is
  // written as 01:00:01.5+01:00.
  share.default_fields.updated_at = base::Time::FromUnix(1, 500'000'000, 3600);
  CreateAdHocShareRequest adhoc;
  // The texts are encoded while this array is built, so an encoding error is reported from
  // ToJsonText before the loop runs and without the name of its case.
  const Case cases[] = {
      {"no change time, no timestamp key; false still written", ToJsonText(push),
       R"({"cryMeta":"CQ==","hidden":false,"liked":false,"mediaId":"4","status":1,"version":1})"},
      {"no checksums is an empty object", ToJsonText(ConfirmUploadRequest{}), "{}"},
      {"no cover is null", ToJsonText(collection),
       R"({"coverMediaId":null,"cryKey":"Ag==","cryName":"AQ=="})"},
      {"a label kept has no delete key", ToJsonText(keep), R"({"cryLabel":"AQ==","id":"5"})"},
      {"a share without creator writes an empty one", ToJsonText(share),
       R"({"by":{"firstName":"","id":"0","lastName":""},"u":"1970-01-01T01:00:01.5+01:00"})"},
      {"absent bytes are null, empty bytes empty text",
       ToJsonText(MediaAddDefaultKeyRequest{{ID(1), std::nullopt}, {ID(2), Bytes{}}}),
       R"([{"cryKey":null,"mediaId":"1"},{"cryKey":"","mediaId":"2"}])"},
      {"ad-hoc media always a list", ToJsonText(adhoc),
       R"({"accessKey":null,"collection":{"coverMediaId":null,"cryKey":null,"cryName":null},)"
       R"("cryKey":null,"cryPassword":null,"medias":[],"permission":0,"validUntil":null})"},
      {"maps sorted, floats shortest, unsigned full range",
       ToJsonText(CreateVideoRequest{.aspect_ratio = 1.0f / 3.0f,
                                     .timestamp = base::Time::FromUnix(0, 120)}),
       R"({"aspectRatio":0.33333334,"chunks":{},"collectionId":"0","cryKey":null,"cryMeta":null,)"
       R"("format":2,"hidden":false,"liked":false,"preview":{"uploadSizes":{}},)"
       R"("timestamp":"1970-01-01T00:00:00.00000012Z","type":1})"},
      {"segment path never written",
       ToJsonText(Chunks{{"orig", {{10, 20, "/tmp/seg"}}}, {"1920le", {}}}),
       R"({"1920le":[],"orig":[{"d":20,"s":10}]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.json, c.want) << c.name;
}

// A host whose user writes numbers with a decimal comma sends the same numbers: the C
// library's reading of numbers follows the locale, the wire does not.
TEST(WireCodecTest, FloatsAreWrittenAlikeWhateverTheLocalesDecimalSign) {
  // Has to exist before the encoding below, which must run while the comma locale is in force.
  const base::testing::CommaDecimalLocale comma;
  if (!comma.made()) GTEST_SKIP() << "no locale definitions to make a comma locale from";
  // 0.33333334 is the shortest decimal that reads back as the same 32-bit float; widening the
  // value to double first would print more digits.
  EXPECT_THAT(ToJsonText(CreateVideoRequest{.aspect_ratio = 1.0f / 3.0f}),
              ::testing::HasSubstr(R"("aspectRatio":0.33333334,)"));
}

TEST(WireCodecTest, NullLeavesZeroButAnIdentifierRefusesIt) {
  const auto login = FromJsonText<LoginResponse>(
      R"({"firstName":null,"apiKey":null,"wrappedMainKey":null,"kdfSettings":null})");
  EXPECT_EQ(login.first_name, "");
  EXPECT_FALSE(login.api_key);
  EXPECT_FALSE(login.wrapped_main_key);

  // The cover is optional, so null means none. The same null for the plain identifier "id" is
  // refused below.
  const auto collection = FromJsonText<Collection>(R"({"cover":null,"u":null})");
  EXPECT_FALSE(collection.cover_media_id);

  LoginResponse refused;
  EXPECT_FALSE(wire::Decode(R"({"id":null})", refused));
  // An identifier travels as text, so a bare JSON number is refused too.
  EXPECT_FALSE(wire::Decode(R"({"defaultCollection":5})", refused));
  // A null in place of the whole record is accepted, unlike a null identifier inside it.
  EXPECT_TRUE(wire::Decode("null", refused));
}

TEST(WireCodecTest, RefusesValuesOfTheWrongKind) {
  struct Case {
    std::string json;
    std::string error;
  };
  // Each error names the key it arose at, except for the array, where the record itself has the
  // wrong kind. 70000 is whole but too large for the field and so reads "in range", while 1.5 is
  // no integer at all. Cases ending after the key leave the rest of the message open.
  const Case cases[] = {
      {R"({"v":70000})", R"("v": cannot read JSON number as integer in range)"},
      {R"({"v":1.5})", R"("v": cannot read JSON number as integer)"},
      {R"({"v":"1"})", R"("v": cannot read JSON string as integer)"},
      {R"({"u":"yesterday"})", R"("u": )"},
      {R"({"m":"not base64!"})", R"("m": )"},
      {R"({"li":1})", R"("li": cannot read JSON number as boolean)"},
      {R"({"a":1e300})", R"("a": cannot read JSON number as 32-bit float in range)"},
      {R"([])", "cannot read JSON array as object"},
      {R"({"i":"12 "})", R"("i": )"},
  };
  for (const Case& c : cases) {
    // A fresh record for each case, so nothing decoded by an earlier one can carry over.
    Media media;
    auto decoded = wire::Decode(c.json, media);
    ASSERT_FALSE(decoded) << c.json;
    EXPECT_THAT(decoded.error().Message(), HasSubstr(c.error)) << c.json;
  }
}

TEST(WireCodecTest, ReadsTheFirstValueOnly) {
  // Leading blanks are skipped and the second object is ignored, so 3 stays. Text without a first
  // value, or with an unfinished one, is still an error.
  const auto settings = FromJsonText<KdfSettings>("  {\"iterations\":3} {\"iterations\":4}");
  EXPECT_EQ(settings.iterations, 3u);
  KdfSettings none;
  auto empty = wire::Decode("", none);
  ASSERT_FALSE(empty);
  EXPECT_THAT(empty.error().Message(), HasSubstr("unexpected end of input"));
  EXPECT_FALSE(wire::Decode("{\"iterations\":", none));
}

// A reply cut short inside a text says where it broke, never what it had read: the
// parser's last token would be the API key or the signed address it was cut in.
TEST(WireCodecTest, ACutReplyKeepsOnlyThePositionOfTheFailure) {
  // The literal stops inside the text of apiKey, without its closing quote.
  const std::string login = R"({"id":"11","email":"a@example.com","apiKey":"fake-api-key-1)";
  LoginResponse account;
  auto cut_login = wire::Decode(login, account);
  ASSERT_FALSE(cut_login);
  // Positions count from 1, so the end of input lies one past the last byte, at size + 1.
  EXPECT_EQ(cut_login.error().Message(), "failed to read JSON: unexpected end of input at byte " +
                                             std::to_string(login.size() + 1));

  const std::string created =
      R"({"id":"7","UploadUrls":{"orig":"http://127.0.0.1:1/storage/7/orig?sig=grant-1-9f3a)";
  CreateMediaResponse media;
  auto cut_creation = wire::Decode(created, media);
  ASSERT_FALSE(cut_creation);
  EXPECT_THAT(cut_creation.error().Message(),
              ::testing::StartsWith("failed to read JSON: unexpected end of input at byte "));
  EXPECT_THAT(cut_creation.error().Message(), Not(HasSubstr("sig")));

  // Byte 16 is the q after the backslash, where the escape turns out to be invalid. In the number
  // below, byte 14 is the last digit of the exponent.
  auto broken = wire::Decode(R"({"apiKey":"k3y\q"})", account);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().Message(), "failed to read JSON: syntax error at byte 16");
  auto huge = wire::Decode(R"({"id":1e999999})", account);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().Message(), "failed to read JSON: number out of range at byte 14");
}

// A share's reply lists every medium of the share, which the client never reads: it is
// skipped while the text is parsed, so a malformed or huge list costs nothing.
TEST(WireCodecTest, WhatNoFieldReadsIsSkippedWhileParsing) {
  const auto share = FromJsonText<ShareOpen>(
      R"({"id":"9","createdBy":"4","collectionId":"6","permission":1,)"
      R"("medias":[{"id":true,"urls":{"orig":7}},"not a medium"],"cryKey":"AQ=="})");
  EXPECT_EQ(share.id.Value(), 9);
  EXPECT_EQ(share.created_by.Value(), 4);
  EXPECT_EQ(share.collection_id.Value(), 6);
  EXPECT_EQ(share.cry_key, (Bytes{1}));

  // At every depth: records keep the keys of their fields (in any case), maps and lists
  // every member, and a value of another shape than its field's stays whole for the
  // decoder to refuse.
  auto document = wire::ParseFirstValue(
      R"({"ID":"1","createdBy":{"id":"2","avatar":{"big":[1,2,3]},"FIRSTNAME":"A"},)"
      R"("extra":[{"deep":{}}],"link":"l","validUntil":{"odd":1}})",
      wire::ReadsOf<Share>());
  ASSERT_TRUE(document) << document.error().Message();
  // "avatar" and "extra" are dropped with all they hold, while "ID" and "FIRSTNAME" keep the
  // spelling they came with. "validUntil" has a field, so its object survives although it is no
  // time.
  EXPECT_EQ(
      document->dump(),
      R"({"ID":"1","createdBy":{"FIRSTNAME":"A","id":"2"},"link":"l","validUntil":{"odd":1}})");
  auto list = wire::ParseFirstValue(R"([{"id":"1","x":2},{"id":"3","y":{"z":4}}])",
                                    wire::ReadsOf<ShareList>());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->dump(), R"([{"id":"1"},{"id":"3"}])");
  auto urls = wire::ParseFirstValue(R"({"uploadUrls":{"orig":"u","x":"v"},"other":1})",
                                    wire::ReadsOf<CreateMediaResponse>());
  ASSERT_TRUE(urls);
  // Entries of a map are data, not field names, so "x" stays while "other", which matches no
  // field, goes.
  EXPECT_EQ(urls->dump(), R"({"uploadUrls":{"orig":"u","x":"v"}})");
}

// An encoding error does not stop the encoder: the text "NaN" stands in the number's place and the
// error is kept in the state, so a caller has to look at state.error before using the JSON.
TEST(WireCodecTest, NonFiniteFloatsCannotBeEncoded) {
  Media media;
  media.aspect_ratio = std::numeric_limits<float>::quiet_NaN();
  wire::EncodeState state;
  const auto json = wire::Encode(media, state);
  ASSERT_TRUE(state.error);
  EXPECT_EQ(state.error->Message(), "json: unsupported value: NaN");
  EXPECT_EQ(json.at("a"), "NaN");
}

TEST(WireCodecTest, PagesUseTheServiceKeys) {
  const auto page = FromJsonText<PageResult<SearchLabel>>(
      R"({"nextCursor":"x","hasNext":false,"queryTime":"2026-01-01T10:00:00+02:00",)"
      R"("result":[{"i":"5","u":"2026-01-01T00:00:00Z","s":1,"l":"AQ=="}]})");
  EXPECT_EQ(page.next_cursor, "x");
  EXPECT_FALSE(page.has_next);
  // +02:00 is 2 * 3600 = 7200 seconds.
  EXPECT_EQ(page.query_time.OffsetSeconds(), 7200);
  ASSERT_EQ(page.result.size(), 1u);
  EXPECT_EQ(page.result[0].default_fields.status, SearchLabelStatus::kDeleted);
  EXPECT_EQ(page.result[0].cry_label, (Bytes{1}));

  // An empty page writes its result as [], not null, and an unset time as the first second of year
  // 1.
  EXPECT_EQ(ToJsonText(PageResult<CollectionMedia>{}),
            R"({"hasNext":false,"nextCursor":"","queryTime":"0001-01-01T00:00:00Z","result":[]})");
}

}  // namespace
}  // namespace brendolax::api
