/*
 * Turns labels and persons into one shared protobuf message and back, and seals or opens its bytes
 * with the label key. On the way out the text is checked, the message serialized and the bytes
 * encrypted. On the way in the bytes are decrypted, parsed and told apart as label or person by
 * the type field. A failing step ends the path with its error.
 */
#include "core/sync/search_label_record.h"

#include "core/base/format.h"
#include "core/base/unicode.h"
#include "core/crypto/seal.h"
#include "sync/searchlabel.pb.h"

namespace brendolax::sync {

namespace {

// The record's text is a protobuf string, which peers refuse to read unless it is UTF-8
// (serializing only logs the fault), so such text is refused here.
base::Result<> CheckText(std::string_view text) {
  // Relies on ValidUtf8 changing the length of a text that holds invalid bytes; an equal size
  // means nothing was wrong.
  if (base::ValidUtf8(text).size() == text.size()) return base::Ok();
  return base::Errorf("text %s is not valid UTF-8", base::Quote(text));
}

base::Result<crypto::Bytes> Serialize(const ::protobuf::SearchLabelSync& message) {
  std::string bytes;
  if (!message.SerializeToString(&bytes)) return base::Error("message too large to serialize");
  return crypto::ToBytes(bytes);
}

}  // namespace

base::Result<crypto::Bytes> Encode(const search::SearchLabel& label) {
  if (auto valid = CheckText(label.value); !valid) {
    return base::Errorf("error encoding search label: %w", valid.error());
  }
  ::protobuf::SearchLabelSync message;
  // Type, language and order are written as 32-bit numbers, so their values must fit that range.
  message.set_type(static_cast<int32_t>(label.type));
  message.set_value(label.value);
  message.set_languageid(static_cast<int32_t>(label.language_id));
  message.set_autocompleteorder(static_cast<int32_t>(label.auto_complete_order));
  message.set_visible(label.visible);
  auto bytes = Serialize(message);
  if (!bytes) return base::Errorf("error encoding search label %s: %w", label.value, bytes.error());
  return bytes;
}

base::Result<crypto::Bytes> EncodePerson(const Person& person) {
  if (auto valid = CheckText(person.name); !valid) {
    return base::Errorf("error encoding person: %w", valid.error());
  }
  ::protobuf::SearchLabelSync message;
  message.set_type(static_cast<int32_t>(kPersonRecordType));
  message.set_value(person.name);
  // Written just when present, so that Decode can tell "not merged" or "no thumbnail" from an id
  // of 0.
  if (person.merged_with) message.set_mergedwith(person.merged_with->Value());
  message.set_visible(!person.hidden);
  if (person.thumbnail_id) message.set_thumbnailid(*person.thumbnail_id);
  auto bytes = Serialize(message);
  if (!bytes) return base::Errorf("error encoding person %s: %w", person.name, bytes.error());
  return bytes;
}

base::Result<std::variant<search::SearchLabel, Person>> Decode(crypto::ByteView bytes) {
  ::protobuf::SearchLabelSync message;
  if (!message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    return base::Error("cannot parse search label sync record");
  }
  // The type decides how the rest is read: 10 gives a person, and other values give a label that
  // keeps its type.
  if (message.type() == kPersonRecordType) {
    Person person;
    person.name = message.value();
    if (message.has_mergedwith()) person.merged_with = api::ID(message.mergedwith());
    if (message.has_thumbnailid()) person.thumbnail_id = message.thumbnailid();
    // A missing visible field means different things for the two kinds: a person without it is not
    // hidden, while a label without it is not visible.
    person.hidden = message.has_visible() && !message.visible();
    return person;
  }
  // The values are matched to the label's fields by position, so their order must follow the
  // struct's.
  return search::SearchLabel{message.type(), message.value(), message.languageid(),
                             message.autocompleteorder(),
                             message.has_visible() && message.visible()};
}

base::Result<crypto::Bytes> EncryptSearchLabelToApi(const search::SearchLabel& label,
                                                    crypto::ByteView label_key) {
  // An encoding error already says that a search label failed, so it is passed up without more
  // text.
  const crypto::Bytes plain = BX_TRY(Encode(label));
  auto sealed = crypto::Encrypt(plain, label_key);
  if (!sealed) {
    return base::Errorf("error encrypting search label %s: %w", label.value, sealed.error());
  }
  return sealed;
}

base::Result<crypto::Bytes> EncryptPersonToApi(const Person& person, crypto::ByteView label_key) {
  const crypto::Bytes plain = BX_TRY(EncodePerson(person));
  auto sealed = crypto::Encrypt(plain, label_key);
  if (!sealed) return base::Errorf("error encrypting person %s: %w", person.name, sealed.error());
  return sealed;
}

base::Result<RemoteSearchLabel> DecryptSearchLabelFromApi(const api::SearchLabel& record,
                                                          crypto::ByteView label_key) {
  const std::string id = record.default_fields.id.String();
  // A record without sealed content is decrypted as empty bytes, with no error of its own for the
  // absence.
  auto plain = crypto::Decrypt(record.cry_label.value_or(crypto::Bytes()), label_key);
  if (!plain) {
    return base::Errorf("error decrypting collectionKey for search label %s: %w", id,
                        plain.error());
  }
  auto content = Decode(*plain);
  // Decode does not know which record it reads, so the service id is added to its error here.
  if (!content) return base::Errorf("error decoding search label %s: %w", id, content.error());
  return RemoteSearchLabel{record.default_fields, *std::move(content)};
}

}  // namespace brendolax::sync
