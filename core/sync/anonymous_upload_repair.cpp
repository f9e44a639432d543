// Media uploaded through a share link carry their key sealed only with the key of the
// collection they were uploaded into; the repair seals it again with the default
// collection key, so that the account's own streams can open them.
#include "core/base/format.h"
#include "core/crypto/seal.h"
#include "core/sync/remote_sync_service.h"

namespace brendolax::sync {

base::Result<> RemoteSyncService::RepairAnonymousUploads(const base::Context& ctx,
                                                         const CountProgress& progress) {
  auto uploads = services_.client->GetAnonymousUploads(ctx);
  if (!uploads) return base::Errorf("could not get anonymous uploads: %w", uploads.error());
  const crypto::Bytes index_key = services_.repo->GetIndexKey(ctx);
  const crypto::Bytes default_key = services_.repo->GetDefaultCollectionKey(ctx);

  api::MediaAddDefaultKeyRequest request;
  for (size_t i = 0; i < uploads->result.size(); ++i) {
    const api::AnonymousUpload& upload = uploads->result[i];
    const std::string collection_id = upload.collection_id.String();
    const std::string media_id = upload.media_id.String();
    auto collection_key =
        crypto::Decrypt(upload.collection_key.value_or(crypto::Bytes()), index_key);
    if (!collection_key) {
      return base::Errorf("could not decrypt collection key for collectionId %s: %w", collection_id,
                          collection_key.error());
    }
    auto medium_key = crypto::Decrypt(upload.cry_key.value_or(crypto::Bytes()), *collection_key);
    if (!medium_key) {
      return base::Errorf("could not decrypt collection key for mediaId %s: %w", media_id,
                          medium_key.error());
    }
    auto sealed = crypto::Encrypt(*medium_key, default_key);
    if (!sealed) {
      return base::Errorf("could not encrypt collection key for collectionId %s, mediaId %s: %w",
                          collection_id, media_id, sealed.error());
    }
    request.push_back({upload.media_id, *std::move(sealed)});
    if (progress) progress(static_cast<int64_t>(i));
  }
  if (request.empty()) return base::Ok();
  services_.logger.Info("fixing anonymous uploads", "count", request.size());
  return services_.client->AddDefaultKey(ctx, request);
}

}  // namespace brendolax::sync
