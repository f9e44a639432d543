/*
 * Checks how search labels and persons are turned into the protobuf record that is sealed under
 * the account's label key, and back. Encode and EncodePerson give the plain bytes, which Parse
 * reads field by field, and Decode returns one of two variants according to the type number. The
 * Encrypt and Decrypt functions put a seal around the same content, so the last tests take records
 * from another device and look at the error texts.
 */
#include "core/sync/search_label_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/api/testing/other_device.h"
#include "core/api/testing/test_account.h"
#include "core/crypto/seal.h"
#include "sync/searchlabel.pb.h"

namespace brendolax::sync {
namespace {

using api::testing::LabelMessage;
using api::testing::OtherDevice;
using api::testing::PersonMessage;
using api::testing::TestAccount;
using api::testing::WrongKey;
using ::testing::HasSubstr;
using ::testing::VariantWith;

::protobuf::SearchLabelSync Parse(const crypto::Bytes& bytes) {
  ::protobuf::SearchLabelSync message;
  // ASSERT_TRUE cannot stand in a function that returns a value, so a failed parse is recorded and
  // the message goes back as it is.
  EXPECT_TRUE(message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
  return message;
}

TEST(SearchLabelRecord, LabelsTravelWithTheirVisibilityAlwaysWritten) {
  const search::SearchLabel hidden{3, "Katze", 2, 5, false};
  const ::protobuf::SearchLabelSync written = Parse(Encode(hidden).value());
  // The getter answers for an absent field too, with its default, so only has_visible() proves
  // that the hidden state was written.
  EXPECT_TRUE(written.has_visible());
  EXPECT_FALSE(written.visible());
  EXPECT_FALSE(written.has_mergedwith());
  EXPECT_FALSE(written.has_thumbnailid());
  EXPECT_THAT(Decode(Encode(hidden).value()).value(), VariantWith<search::SearchLabel>(hidden));

  // A label record some writer left without the field is not shown.
  ::protobuf::SearchLabelSync bare = LabelMessage(1, "Wien", 1, 2);
  // LabelMessage writes the field as true, so it must be cleared to get a record without it.
  bare.clear_visible();
  const std::string bytes = bare.SerializeAsString();
  EXPECT_THAT(Decode(crypto::AsBytes(bytes)).value(),
              VariantWith<search::SearchLabel>(search::SearchLabel{1, "Wien", 1, 2, false}));
}

TEST(SearchLabelRecord, TextThatIsNotUtf8IsRefusedInsteadOfSealedForNoPeerToRead) {
  // The byte f6 is ö in Latin-1 but begins no UTF-8 sequence. The escape ends after it only
  // because l is not a hex digit.
  const auto label = Encode(search::SearchLabel{6, "K\xf6ln", 0, 0, true});
  ASSERT_FALSE(label);
  EXPECT_THAT(label.error().Message(), HasSubstr("is not valid UTF-8"));
  EXPECT_FALSE(EncryptSearchLabelToApi(search::SearchLabel{6, "K\xf6ln", 0, 0, true},
                                       TestAccount::Primary().label_key));
  EXPECT_FALSE(EncodePerson(Person{.name = "J\xfcrgen"}));
  EXPECT_TRUE(Encode(search::SearchLabel{6, "K\u00f6ln", 0, 0, true}));
}

TEST(SearchLabelRecord, PersonsTravelAsTypeTenWithVisibleTheOppositeOfHidden) {
  struct Case {
    const char* name;
    Person person;
  };
  const Case cases[] = {
      {"hidden, merged, with a picture", {"Anna", api::ID(77), true, 12}},
      {"shown, neither merged nor pictured", {"Ben", std::nullopt, false, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const crypto::Bytes bytes = EncodePerson(c.person).value();
    const ::protobuf::SearchLabelSync written = Parse(bytes);
    EXPECT_EQ(written.type(), 10);
    EXPECT_TRUE(written.has_visible());
    // The flag is turned over on writing and again on reading: Anna has hidden true, is written
    // with visible false and must come back hidden.
    EXPECT_EQ(written.visible(), !c.person.hidden);
    EXPECT_EQ(written.has_mergedwith(), c.person.merged_with.has_value());
    EXPECT_EQ(written.has_thumbnailid(), c.person.thumbnail_id.has_value());
    EXPECT_THAT(Decode(bytes).value(), VariantWith<Person>(c.person));
  }
  // A person without the field is shown.
  ::protobuf::SearchLabelSync bare = PersonMessage("Cleo");
  // A label reads the same gap as hidden, so Decode has to know the type before it fills the field
  // in.
  bare.clear_visible();
  EXPECT_THAT(Decode(crypto::AsBytes(bare.SerializeAsString())).value(),
              VariantWith<Person>(Person{"Cleo"}));
  // Type 10 belongs to persons: a label written with it reads back as one.
  EXPECT_THAT(Decode(Encode({10, "Dora", 1, 1, true}).value()).value(),
              VariantWith<Person>(Person{"Dora"}));
}

TEST(SearchLabelRecord, OpensWhatAnotherDeviceSealedAndKeepsTheServicesFields) {
  const TestAccount& account = TestAccount::Primary();
  api::SearchLabel record = OtherDevice().Label(LabelMessage(7, "Leica", 0, 3), api::ID(41));
  // Status and version lie outside the sealed content, so they can be set after sealing. A deleted
  // record must still open.
  record.default_fields.status = api::SearchLabelStatus::kDeleted;
  record.default_fields.version = 4;
  const auto opened = DecryptSearchLabelFromApi(record, account.label_key);
  ASSERT_TRUE(opened) << opened.error().Message();
  EXPECT_EQ(opened->default_fields.id, api::ID(41));
  EXPECT_EQ(opened->default_fields.status, api::SearchLabelStatus::kDeleted);
  EXPECT_EQ(opened->default_fields.version, 4);
  EXPECT_THAT(opened->content,
              VariantWith<search::SearchLabel>(search::SearchLabel{7, "Leica", 0, 3, true}));

  // And what this device seals, another opens.
  record.cry_label = EncryptPersonToApi({"Eva"}, account.label_key).value();
  // Only the sealed part was replaced, yet the record now opens as a person: the kind is stored
  // inside the seal.
  EXPECT_THAT(DecryptSearchLabelFromApi(record, account.label_key)->content,
              VariantWith<Person>(Person{"Eva"}));
}

TEST(SearchLabelRecord, ARecordThatDoesNotOpenFailsWithItsId) {
  const TestAccount& account = TestAccount::Primary();
  const api::SearchLabel foreign =
      OtherDevice::Stranger().Label(LabelMessage(1, "Wien"), api::ID(9));
  const auto wrong = DecryptSearchLabelFromApi(foreign, account.label_key);
  ASSERT_FALSE(wrong);
  EXPECT_THAT(wrong.error().Message(),
              HasSubstr("error decrypting collectionKey for search label 9: "));
  // Without a label key nothing opens or seals.
  EXPECT_FALSE(DecryptSearchLabelFromApi(OtherDevice().Label(LabelMessage(1, "Wien")), {}));
  // Sealing is given no service id, so this error names the label by its text.
  const auto unsealed = EncryptSearchLabelToApi({1, "Wien"}, {});
  ASSERT_FALSE(unsealed);
  EXPECT_THAT(unsealed.error().Message(), HasSubstr("error encrypting search label Wien: "));

  api::SearchLabel garbage;
  garbage.default_fields.id = api::ID(10);
  // The seal itself is good, so opening succeeds and decoding fails: each ff byte says that
  // another byte follows, and the first field tag never ends.
  garbage.cry_label = crypto::Encrypt(crypto::Bytes{0xff, 0xff, 0xff}, account.label_key).value();
  const auto undecodable = DecryptSearchLabelFromApi(garbage, account.label_key);
  ASSERT_FALSE(undecodable);
  EXPECT_THAT(undecodable.error().Message(), HasSubstr("error decoding search label 10: "));
}

}  // namespace
}  // namespace brendolax::sync
