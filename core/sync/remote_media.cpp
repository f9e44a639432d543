/*
 * Opens a sealed medium in two steps: the default collection key opens the medium key, which in
 * turn opens the metadata, so a failed first step leaves the second untried.
 */
#include "core/sync/remote_media.h"

#include "core/base/format.h"
#include "core/crypto/seal.h"

namespace brendolax::sync {

base::Result<Media> DecryptMediaFromApi(crypto::ByteView default_collection_key,
                                        const api::MediaWithKey& item) {
  const api::Media& m = item.media;
  const std::string id = m.default_fields.id.String();
  // An absent key is handed to Decrypt as empty bytes, without an error of its own.
  auto key = crypto::Decrypt(item.cry_key.value_or(crypto::Bytes()), default_collection_key);
  if (!key) return base::Errorf("error decrypting collectionKey for media %s: %w", id, key.error());
  auto meta_data = crypto::Decrypt(m.cry_meta.value_or(crypto::Bytes()), *key);
  if (!meta_data) {
    return base::Errorf("error decrypting metadata for media %s: %w", id, meta_data.error());
  }
  return Media{m.default_fields, *std::move(meta_data), *std::move(key), m.type, m.liked, m.hidden};
}

}  // namespace brendolax::sync
