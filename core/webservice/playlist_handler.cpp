// The playlist of a video: as the service sent it, from the cache or fetched, and
// rewritten for the local player on every answer.
#include "core/base/format.h"
#include "core/cache/key.h"
#include "core/webservice/media_interceptor.h"
#include "core/webservice/plain_error.h"
#include "core/webservice/playlist_rewrite.h"
#include "core/webservice/request_values.h"

namespace brendolax::webservice {

// The checks run in order: the representation is vetted first, then the medium is looked up, and
// the cache or the service is asked only after both pass. Later uses of *id rely on FindMedium
// giving no medium for an empty id.
void MediaInterceptor::Playlist(const httplib::Request& req, httplib::Response& res) const {
  // The target carries the caller's token, so it is stripped before logging.
  logger_.Debug("interceptor playlist-request", "url", TargetWithoutToken(req.target));
  std::string rep = req.get_param_value("rep");
  if (RefusedRepresentation(rep, res)) return;
  const std::optional<api::ID> id = RemoteIdParam(req);
  const std::optional<db::Medium> medium = FindMedium(id);
  if (!medium) return WritePlainError(res, 404, "media not found");
  // Needs the medium's format, so it follows the lookup: without a "rep" parameter, format 0 gives
  // "orig" and any other "1920le". The choice reaches the service only on a cache miss.
  if (rep.empty()) rep = medium->format != 0 ? "1920le" : "orig";
  logger_.Debug("Media item format:", "format", medium->format, "rep", rep);

  // The key leaves the representation out: a medium has one playlist in the cache.
  const cache::Key key = cache::NewPlaylistKey(medium->id);
  std::string playlist;
  bool cache_hit = false;
  if (auto cached = cache::GetByteSlice(*sources_.cache, key)) {
    playlist.assign(cached->begin(), cached->end());
    cache_hit = true;
    logger_.Debug("💾 cache-hit HLS playlist", "mediaID", id->String(), "playlist", playlist);
  } else {
    // Checked only after a miss, so a cached playlist is still served offline.
    if (Offline()) return WritePlainError(res, 500, "offline and item not cached");
    logger_.Debug("🌐 cache-miss HLS playlist", "mediaID", id->String());
    auto fetched = sources_.api->GetHLSRep(Ctx(), *id, rep);
    if (!fetched) return Fail(res, 500, fetched.error().Message());
    playlist = std::move(*fetched);
    logger_.Debug("playlist: " + playlist);
    const auto* bytes = reinterpret_cast<const uint8_t*>(playlist.data());
    // A failed store is only logged: the playlist is already in hand and the caller still gets it.
    if (auto stored = cache::PutByteSlice(*sources_.cache, {bytes, playlist.size()}, key);
        !stored) {
      logger_.Error(stored.error().Message());
    }
  }

  // Hits and misses meet here, both holding the service's own text.
  const std::string rewritten =
      RewritePlaylist(playlist, {sources_.api->GetBaseUrl(), base_url_, token_});
  res.status = 200;
  res.set_header("X-Cache-Hit", cache_hit ? "true" : "false");
  res.set_content(rewritten, "application/vnd.apple.mpegurl");
}

}  // namespace brendolax::webservice
