/*
 * Finds a file for a representation by trying the cache, then the local original, then the
 * service. GetThumbnailPath chooses the source, while LocalRepresentation and
 * DownloadRepresentation each try one and turn a failure into a logged warning and an empty
 * result. After a failed local attempt the search goes on; a failed download ends it. Originals
 * take a different path, since their cache key contains the file name and so the medium's row has
 * to be read before the cache is searched.
 */
#include "core/media_cache/thumbnail_provider.h"

#include <chrono>

#include "core/api/download.h"
#include "core/base/format.h"
#include "core/cache/cache.h"
#include "core/cache/key.h"
#include "core/media_cache/remote_id.h"

namespace brendolax::media_cache {

ThumbnailCacheProvider::ThumbnailCacheProvider(std::shared_ptr<cache::AccessCache> cache,
                                               std::shared_ptr<db::Repo> repo,
                                               std::shared_ptr<api::ApiClient> api_client,
                                               std::shared_ptr<platform::Provider> media_provider,
                                               ConnectionType connection_type,
                                               const base::Logger& logger)
    : cache_(std::move(cache)),
      repo_(std::move(repo)),
      api_client_(std::move(api_client)),
      media_provider_(std::move(media_provider)),
      connection_type_(std::move(connection_type)),
      logger_(logger.With("component", "cache")) {}

std::optional<std::string> ThumbnailCacheProvider::GetThumbnailPath(const base::Context& ctx,
                                                                    int64_t id,
                                                                    std::string_view rep) {
  // For "orig" this key is only provisional: it is replaced below once the file name is known, and
  // is not looked up before that.
  cache::Key key = cache::NewPhotoRepKey(rep, id);
  // A cached thumbnail costs one file-status query: no database, no access table.
  if (rep != "orig" && cache_->Has(key)) return cache_->Reference(key);

  const std::optional<db::Medium> medium = repo_->FindMediaById(ctx, id);
  if (!medium) return std::nullopt;
  if (rep == "orig") {
    key = cache::NewOrigKey(id, medium->file_name);
    if (cache_->Has(key)) return cache_->Reference(key);
    // A local original is preferred even when the service can be reached, unlike the smaller
    // representations below.
    if (medium->local_reference) {
      auto path = LocalRepresentation(ctx, *medium, rep,
                                      "trying to use local reference for original thumbnail",
                                      "failed to get image representation for original");
      if (path) return path;
    }
  }
  // With both a local file and a remote id, the connection decides: "offline" renders locally,
  // while another value such as "wifi" skips to the download. Without a remote id the local file
  // is tried on any connection.
  if (medium->local_reference && (connection_type_() == "offline" || !medium->remote_id)) {
    auto path = LocalRepresentation(ctx, *medium, rep, "using local reference for thumbnail",
                                    "failed to get image representation");
    if (path) return path;
  }
  // A medium with a local file also gets here when its render failed and there is no remote id to
  // fall back on.
  if (!medium->remote_id) {
    logger_.Warn("cannot fetch media, remoteId = nil", "id", id);
    return std::nullopt;
  }
  // The connection type is asked for again, so a change to "offline" since the check above still
  // stops the request.
  if (connection_type_() == "offline") {
    logger_.Warn("cannot fetch media, we are offline", "id", id);
    return std::nullopt;
  }
  // `key` is the one the cache was searched with, so the next call finds the stored file.
  return DownloadRepresentation(ctx, *medium, rep, key);
}

std::optional<std::string> ThumbnailCacheProvider::LocalRepresentation(const base::Context& ctx,
                                                                       const db::Medium& medium,
                                                                       std::string_view rep,
                                                                       std::string_view debug_line,
                                                                       std::string_view warn_line) {
  logger_.Debug(debug_line, "id", medium.id, "rep", rep, "localReference", *medium.local_reference);
  auto path = media_provider_->GetImageRepresentationPath(ctx, rep, &medium);
  if (path) return std::move(*path);
  logger_.Warn(warn_line, "err", path.error().Message());
  return std::nullopt;
}

std::optional<std::string> ThumbnailCacheProvider::DownloadRepresentation(const base::Context& ctx,
                                                                          const db::Medium& medium,
                                                                          std::string_view rep,
                                                                          const cache::Key& key) {
  const std::string& remote_id = *medium.remote_id;
  logger_.Debug("fetching from remote", "id", medium.id, "rep", rep, "remoteId", remote_id);
  const auto started = std::chrono::steady_clock::now();
  // A placeholder that both branches below overwrite. An id that does not parse sends no request,
  // and its error is logged in the same way as a failed download.
  base::Result<crypto::Bytes> plain = base::Error("no remote id");
  if (auto remote = ParseRemoteId(remote_id); !remote) {
    plain = remote.error();
  } else {
    plain = api::DownloadMediaUrl(ctx, *api_client_, api::ID(static_cast<int64_t>(*remote)), rep,
                                  medium.key.value_or(crypto::Bytes{}));
  }
  logger_.Debug("fetching from remote took", "duration", std::chrono::steady_clock::now() - started,
                "id", medium.id, "rep", rep, "remoteId", remote_id);
  if (!plain) {
    logger_.Warn("failed to download media", "id", medium.id, "name", medium.file_name, "state",
                 medium.state, "remoteId", remote_id, "err", plain.error());
    return std::nullopt;
  }
  // The caller needs a path, not bytes, so a download that cannot be stored counts as a failure.
  if (auto put = cache::PutByteSlice(*cache_, *plain, key); !put) {
    logger_.Warn("failed to put media", "id", medium.id, "err", put.error());
    return std::nullopt;
  }
  return cache_->Reference(key);
}

}  // namespace brendolax::media_cache
