/*
 * Builds sealed records along a chain of keys: the index key seals collection keys, a collection
 * key seals names and medium keys, and a medium key seals the metadata. Medium and
 * SealSharedMedium draw a new medium key per call, while SealCollection and SealReceivedShare take
 * the collection key from the caller, so a test must keep that key to seal media under it. A step
 * that fails goes through Must.
 */
#include "core/api/testing/other_device.h"

#include "core/api/metadata_codec.h"
#include "core/base/stop.h"
#include "core/crypto/random.h"
#include "core/crypto/seal.h"

namespace brendolax::api::testing {

namespace {

// Fixtures cannot go on without their records.
template <class T>
T Must(base::Result<T> result) {
  if (!result) base::StopProgram("the fake's device failed: " + result.error().Message());
  return std::move(*result);
}

}  // namespace

::protobuf::SearchLabelSync LabelMessage(int type, std::string value, int language, int order,
                                         bool visible) {
  ::protobuf::SearchLabelSync message;
  message.set_type(type);
  message.set_value(std::move(value));
  message.set_languageid(language);
  message.set_autocompleteorder(order);
  message.set_visible(visible);
  return message;
}

::protobuf::SearchLabelSync PersonMessage(std::string name, bool hidden,
                                          std::optional<ID> merged_with,
                                          std::optional<int64_t> thumbnail) {
  ::protobuf::SearchLabelSync message;
  message.set_type(10);
  message.set_value(std::move(name));
  // The field holds the opposite of the parameter: hidden = true writes visible = false.
  message.set_visible(!hidden);
  if (merged_with) message.set_mergedwith(merged_with->Value());
  if (thumbnail) message.set_thumbnailid(*thumbnail);
  return message;
}

OtherDevice::OtherDevice(const TestAccount& account)
    : OtherDevice(account.label_key, account.default_collection_key, account.index_key) {}

OtherDevice::OtherDevice(crypto::Bytes label_key, crypto::Bytes default_collection_key,
                         crypto::Bytes index_key)
    : label_key_(std::move(label_key)),
      default_collection_key_(std::move(default_collection_key)),
      index_key_(std::move(index_key)) {}

OtherDevice OtherDevice::Stranger() { return OtherDevice(WrongKey(), WrongKey(), WrongKey()); }

SearchLabel OtherDevice::Label(const ::protobuf::SearchLabelSync& message, ID id) const {
  SearchLabel record;
  record.default_fields.id = id;
  // The whole message becomes one ciphertext; the id is the only field set in the clear.
  record.cry_label =
      Must(crypto::Encrypt(crypto::AsBytes(message.SerializeAsString()), label_key_));
  return record;
}

MediaWithKey OtherDevice::Medium(const MediaMetaData& meta, ID id, MediaStatus status) const {
  const crypto::Bytes medium_key = Must(crypto::RandomBytes(crypto::kKeySize));
  MediaWithKey record;
  record.media.default_fields.id = id;
  record.media.default_fields.status = status;
  // Type and aspect ratio stand in the clear beside the sealed copy in cry_meta; sealing changed
  // metadata later with SealMetaData does not update them.
  record.media.type = meta.media_type;
  record.media.aspect_ratio = meta.AspectRatio();
  record.media.cry_meta = SealMetaData(meta, medium_key);
  record.cry_key = Must(crypto::Encrypt(medium_key, default_collection_key_));
  return record;
}

// Opens keys sealed with the default collection key, as Medium seals them; the cry_key of a
// SealSharedMedium item is under its collection's key instead. An absent cry_key is passed on as
// empty bytes.
crypto::Bytes OtherDevice::MediumKey(const MediaWithKey& medium) const {
  return Must(crypto::Decrypt(medium.cry_key.value_or(crypto::Bytes{}), default_collection_key_));
}

MediaMetaData OtherDevice::MetaData(const Media& medium, const crypto::Bytes& medium_key) const {
  const crypto::Bytes plain =
      Must(crypto::Decrypt(medium.cry_meta.value_or(crypto::Bytes{}), medium_key));
  return Must(Codec().Decode(plain));
}

crypto::Bytes OtherDevice::SealMetaData(const MediaMetaData& meta,
                                        const crypto::Bytes& medium_key) const {
  return Must(crypto::Encrypt(Must(Codec().Encode(meta)), medium_key));
}

Collection OtherDevice::SealCollection(const std::string& name, ID id,
                                       const crypto::Bytes& key) const {
  Collection record;
  record.default_fields.id = id;
  // A reader opens the collection key with the index key first, and only then the name with the
  // collection key.
  record.cry_key = Must(crypto::Encrypt(key, index_key_));
  if (!name.empty()) record.cry_name = Must(crypto::Encrypt(crypto::AsBytes(name), key));
  return record;
}

ReceivedShare OtherDevice::SealReceivedShare(const std::string& name, ID share_id, ID collection_id,
                                             const crypto::Bytes& key, User by) const {
  ReceivedShare record;
  record.default_fields.id = share_id;
  record.collection_id = collection_id;
  record.cry_key = Must(crypto::Encrypt(key, index_key_));
  if (!name.empty()) record.cry_name = Must(crypto::Encrypt(crypto::AsBytes(name), key));
  record.created_by = std::move(by);
  record.collection_version = 1;
  return record;
}

ReceivedShareMediaItem OtherDevice::SealSharedMedium(const MediaMetaData& meta, ID id,
                                                     ID collection_id,
                                                     const crypto::Bytes& collection_key,
                                                     User by) const {
  const MediaWithKey own = Medium(meta, id);
  ReceivedShareMediaItem item;
  item.media = own.media;
  // Medium sealed the medium key with the default collection key; here it is opened and sealed
  // again for the share's collection. The sealed metadata is kept as it is, since the medium key
  // itself does not change.
  item.cry_key = Must(crypto::Encrypt(MediumKey(own), collection_key));
  item.collection_id = collection_id;
  item.created_by = std::move(by);
  return item;
}

crypto::Bytes NewCollectionKey() { return Must(crypto::RandomBytes(crypto::kKeySize)); }

}  // namespace brendolax::api::testing
