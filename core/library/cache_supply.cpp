// The supplier of the cache worker: what a missing representation is made from.
#include "core/api/download.h"
#include "core/base/format.h"
#include "core/library/cache_requests.h"
#include "core/library/file_bytes.h"
#include "core/media_cache/remote_id.h"

namespace brendolax::library {

// Tries the sources in a fixed order: a face thumbnail's file, a render of the local file, then a
// download from the service.
base::Result<std::vector<uint8_t>> CacheRequests::Supply(const base::Context &ctx,
                                                         const cache::Request &request) {
  // For this representation request.id is a face's id, so it has to be handled before the medium
  // lookup.
  if (request.rep == cache::kFaceThumbnailRep) {
    const std::optional<std::string> path =
        BX_TRY(media_.thumbnails.GetFaceThumbnailPath(ctx, request.id, "1920le"));
    if (!path) return base::Error("face thumbnail not found");
    return ReadFileBytes(*path);
  }

  std::optional<db::Medium> medium;
  if (!ctx.Done()) medium = parts_.repo.FindMediaById(ctx, request.id);
  // The context is checked again because it may have ended during the lookup; both cases share one
  // error.
  if (!medium || ctx.Done()) {
    return base::Errorf("no such media with id %d or ctx cancelled", request.id);
  }
  const bool offline = media_.host.GetConnectionType() == "offline";
  // With a connection and a remote id the download is preferred, even if a local file exists.
  if (medium->local_reference && (offline || !medium->remote_id)) {
    parts_.logger.Debug("supplying cache for local", "id", request.id, "rep", request.rep);
    auto path = media_.provider.GetImageRepresentationPath(ctx, request.rep, &*medium);
    // A failed render or read is not returned; control falls through to the remote checks, which
    // decide the final error.
    if (path) {
      if (auto bytes = ReadFileBytes(*path)) return bytes;
    }
  }
  if (!medium->remote_id) {
    parts_.logger.Error(
        "error supplying cache for media, we don't have local "
        "nor remote ID",
        "id", request.id, "rep", request.rep);
    return base::Error("no-local-and-remote");
  }
  if (offline) {
    parts_.logger.Debug("would supply cache for remote, but we are offline");
    return base::Error("offline");
  }
  parts_.logger.Debug("supplying cache for remote", "remoteId", *medium->remote_id, "rep",
                      request.rep);
  const uint64_t remote_id = BX_TRY(media_cache::ParseRemoteId(*medium->remote_id));
  crypto::ByteView key;
  // A medium without a key is downloaded with an empty view.
  if (medium->key) key = *medium->key;
  return api::DownloadMediaUrl(ctx, parts_.api, api::ID(static_cast<int64_t>(remote_id)),
                               request.rep, key);
}

}  // namespace brendolax::library
