// Records as another device of the account seals them, for the streams of the stateful
// fake: label and person records sealed with the label key, media with a fresh medium
// key sealed with the default collection key and the metadata record sealed with that
// medium key. A stranger's device seals with keys that are not the account's.
#pragma once

#include <optional>
#include <string>

#include "core/api/collection_records.h"
#include "core/api/media_metadata.h"
#include "core/api/media_records.h"
#include "core/api/search_label_records.h"
#include "core/api/share_records.h"
#include "core/api/testing/test_account.h"
#include "core/crypto/bytes.h"
#include "sync/searchlabel.pb.h"

namespace brendolax::api::testing {

// The plain record of a label and of a person (type 10), with visible always written as
// every writer does.
::protobuf::SearchLabelSync LabelMessage(int type, std::string value, int language = 0,
                                         int order = 0, bool visible = true);
::protobuf::SearchLabelSync PersonMessage(std::string name, bool hidden = false,
                                          std::optional<ID> merged_with = std::nullopt,
                                          std::optional<int64_t> thumbnail = std::nullopt);

class OtherDevice {
 public:
  explicit OtherDevice(const TestAccount& account = TestAccount::Primary());
  // Seals with WrongKey() where the account's keys would be used.
  static OtherDevice Stranger();

  // A record of the label stream holding `message`; the stream sets id, time and version
  // unless the test does.
  SearchLabel Label(const ::protobuf::SearchLabelSync& message, ID id = ID()) const;

  // A medium of the media stream with `meta` sealed under a fresh key; its capture time,
  // type and aspect ratio come from `meta`.
  MediaWithKey Medium(const MediaMetaData& meta, ID id = ID(),
                      MediaStatus status = MediaStatus::kUploaded) const;
  // The key and metadata of a medium this device sealed, opened again.
  crypto::Bytes MediumKey(const MediaWithKey& medium) const;
  MediaMetaData MetaData(const Media& medium, const crypto::Bytes& medium_key) const;
  // `meta` sealed with `medium_key`, as a push or a changed record carries it.
  crypto::Bytes SealMetaData(const MediaMetaData& meta, const crypto::Bytes& medium_key) const;

  // A collection of the collection stream: `key` sealed with the index key, `name`
  // sealed with `key` (no name is sealed when it is empty).
  Collection SealCollection(const std::string& name, ID id, const crypto::Bytes& key) const;
  // A share another account made, as the service hands it out once a device of this
  // account accepted it: the collection key sealed with this account's index key.
  ReceivedShare SealReceivedShare(const std::string& name, ID share_id, ID collection_id,
                                  const crypto::Bytes& key, User by) const;
  // A medium of that share: a fresh medium key sealed with the collection key, the
  // metadata record with the medium key.
  ReceivedShareMediaItem SealSharedMedium(const MediaMetaData& meta, ID id, ID collection_id,
                                          const crypto::Bytes& collection_key, User by) const;

 private:
  OtherDevice(crypto::Bytes label_key, crypto::Bytes default_collection_key,
              crypto::Bytes index_key);

  crypto::Bytes label_key_;
  crypto::Bytes default_collection_key_;
  crypto::Bytes index_key_;
};

// A fresh 32-byte collection key.
crypto::Bytes NewCollectionKey();

}  // namespace brendolax::api::testing
