// Collections and received shares of the service opened with the account's keys: a
// collection's key from "k" with the index key, its name from "n" with that key, and the
// key of each medium of a received share from its "k" with the collection key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/api/collection_records.h"
#include "core/api/default_fields.h"
#include "core/api/share_records.h"
#include "core/api/wire_enums.h"
#include "core/base/error.h"
#include "core/crypto/bytes.h"
#include "core/sync/remote_media.h"

namespace brendolax::sync {

// How the collection and share pulls report what they stored; every id is local.
class CollectionObserver {
 public:
  virtual ~CollectionObserver() = default;
  virtual void OnCollectionCreated(int64_t collection_id) = 0;
  // Called before the row is deleted.
  virtual void OnCollectionDeleted(int64_t collection_id) = 0;
  virtual void OnCollectionUpdated(int64_t collection_id) = 0;
  virtual void OnMediaAdded(int64_t collection_id, int64_t media_id) = 0;
  virtual void OnMediaRemoved(int64_t collection_id, int64_t media_id) = 0;
};

struct Collection {
  api::DefaultFields<api::CollectionStatus> default_fields;
  std::string name;
  std::optional<api::ID> cover_media_id;
  bool adhoc = false;
};

struct ReceivedShare {
  api::DefaultFields<api::ShareStatus> default_fields;  // the version is the collection's
  api::ID collection_id;
  std::string name;  // without the folder path the sharer keeps in front of it
  std::optional<api::ID> cover_media_id;
  api::User created_by;
  bool adhoc = false;
  api::CollectionPermission permission{};
};

struct ReceivedShareMedia {
  Media media;
  std::optional<api::User> created_by;
};

base::Result<crypto::Bytes> DecryptCollectionKey(crypto::ByteView index_key,
                                                 const api::Collection& collection);
// Without "n" the name is empty.
base::Result<Collection> DecryptCollectionFromApi(crypto::ByteView collection_key,
                                                  const api::Collection& collection);

base::Result<crypto::Bytes> DecryptReceivedShareKey(crypto::ByteView index_key,
                                                    const api::ReceivedShare& share);
base::Result<ReceivedShare> DecryptReceivedShareFromApi(crypto::ByteView collection_key,
                                                        const api::ReceivedShare& share);
base::Result<ReceivedShareMedia> DecryptReceivedShareMediaFromApi(
    crypto::ByteView collection_key, const api::ReceivedShareMediaItem& item);

}  // namespace brendolax::sync
