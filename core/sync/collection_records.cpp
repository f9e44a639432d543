/*
 * Opens collection and received-share records in two steps that the caller chains: the index key
 * opens a record's own key, and that key is then passed in to open the name and, for a share, its
 * media. No state is kept between the calls, so pairing a record with the right key is up to the
 * caller. Failures on a record's key or name come back wrapped with the record's id.
 */
#include "core/sync/collection_records.h"

#include "core/base/format.h"
#include "core/crypto/seal.h"
#include "core/db/repo/repo_collections.h"

namespace brendolax::sync {

namespace {

// An absent name is valid and gives an empty string, while a name that is present but does not
// decrypt is an error, so a caller never sees a failed name as an empty one.
base::Result<std::string> OpenName(const std::optional<crypto::Bytes>& sealed,
                                   crypto::ByteView key) {
  if (!sealed) return std::string();
  const crypto::Bytes plain = BX_TRY(crypto::Decrypt(*sealed, key));
  return std::string(plain.begin(), plain.end());
}

}  // namespace

base::Result<crypto::Bytes> DecryptCollectionKey(crypto::ByteView index_key,
                                                 const api::Collection& collection) {
  // A record without a key reaches Decrypt as empty bytes and has no branch of its own; a failure
  // there gets the same message as a key that does not open.
  auto key = crypto::Decrypt(collection.cry_key.value_or(crypto::Bytes()), index_key);
  if (!key) {
    return base::Errorf("error decrypting collectionKey for collection %s: %w",
                        collection.default_fields.id.String(), key.error());
  }
  return key;
}

base::Result<Collection> DecryptCollectionFromApi(crypto::ByteView collection_key,
                                                  const api::Collection& collection) {
  auto name = OpenName(collection.cry_name, collection_key);
  if (!name) {
    return base::Errorf("error decrypting metadata for collection %s: %w",
                        collection.default_fields.id.String(), name.error());
  }
  return Collection{collection.default_fields, *std::move(name), collection.cover_media_id,
                    collection.is_adhoc};
}

base::Result<crypto::Bytes> DecryptReceivedShareKey(crypto::ByteView index_key,
                                                    const api::ReceivedShare& share) {
  auto key = crypto::Decrypt(share.cry_key.value_or(crypto::Bytes()), index_key);
  if (!key) {
    return base::Errorf("error decrypting collectionKey for share %s (collectionId %s): %w",
                        share.default_fields.id.String(), share.collection_id.String(),
                        key.error());
  }
  return key;
}

base::Result<ReceivedShare> DecryptReceivedShareFromApi(crypto::ByteView collection_key,
                                                        const api::ReceivedShare& share) {
  auto name = OpenName(share.cry_name, collection_key);
  if (!name) {
    return base::Errorf("error decrypting metadata for share %s (collection ID %s): %w",
                        share.default_fields.id.String(), share.collection_id.String(),
                        name.error());
  }
  // The sharer's folder path stays with the sharer.
  const size_t folder_end = name->rfind(db::kCollectionFolderSeparator);
  // The last separator counts: a folder, a subfolder and a name joined by separators leave just
  // the name. Without a separator the name stays whole, and one that ends in a separator becomes
  // empty.
  if (folder_end != std::string::npos) {
    name->erase(0, folder_end + db::kCollectionFolderSeparator.size());
  }
  ReceivedShare opened{share.default_fields, share.collection_id, *std::move(name),
                       share.cover_media_id, share.created_by,    share.is_adhoc,
                       share.permission};
  // Replaces only the version; the id and the other default fields stay those of the share.
  opened.default_fields.version = share.collection_version;
  return opened;
}

// The creator is taken from the item, not from the share, and may be absent. No share id is added
// to an error from opening the medium.
base::Result<ReceivedShareMedia> DecryptReceivedShareMediaFromApi(
    crypto::ByteView collection_key, const api::ReceivedShareMediaItem& item) {
  // Opened as a medium of the media stream, with the collection key in place of the
  // default collection key.
  Media media = BX_TRY(DecryptMediaFromApi(collection_key, {item.media, item.cry_key}));
  return ReceivedShareMedia{std::move(media), item.created_by};
}

}  // namespace brendolax::sync
