// The three request handlers of the local web service: a video's HLS playlist rewritten
// for a local player, the decrypted bytes of one video chunk or of a medium's web
// image, and the JPEG crop of one face.
//
// Playlists, chunks and images come from the on-disk cache when it holds them;
// otherwise, unless the device is offline, they are fetched from the service (chunks
// and images decrypted with the medium's key) and stored, whole or not at all. Faces
// come from the thumbnail provider. Answers say in "X-Cache-Hit" whether the cache
// served them (playlists and media).
//
// The handlers keep nothing between requests and run in parallel on the server's
// threads; two misses of one item both fetch it and the later store wins. What they
// fetch runs under the request's own context, which ends when its caller hangs up or the
// service stops; a failure after that is no fault of the service's and is not logged as
// one.
#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/api/api_client.h"
#include "core/base/context.h"
#include "core/base/log.h"
#include "core/cache/cache.h"
#include "core/db/repo/repo.h"
#include "core/media_cache/thumbnail_provider.h"
#include "core/webservice/media_sources.h"
#include "core/webservice/security_handler.h"

namespace brendolax::webservice {

inline constexpr std::string_view kPlaylistPath = "/api/v1/hls/rep";
inline constexpr std::string_view kMediaPath = "/api/v1/media/url";
inline constexpr std::string_view kFacePath = "/api/v1/face";

class MediaInterceptor : public std::enable_shared_from_this<MediaInterceptor> {
 public:
  MediaInterceptor(MediaSources sources, std::string base_url, std::string token,
                   base::Logger logger);

  // Every method of each of the three exact paths, behind the token check. The routes
  // hold this interceptor.
  void Register(httplib::Server& server, const SecurityHandler& security) const;

  void Playlist(const httplib::Request& req, httplib::Response& res) const;
  void MediaDataContent(const httplib::Request& req, httplib::Response& res) const;
  void FaceThumbnail(const httplib::Request& req, httplib::Response& res) const;

 private:
  struct Found;
  void Chunk(httplib::Response& res, const Found& found, std::string_view chunk_text) const;
  void Image(httplib::Response& res, const Found& found) const;
  // A miss: refused offline, else fetched, stored and answered.
  void AnswerFetched(httplib::Response& res, const cache::Key& key, const std::string& content_type,
                     const std::function<base::Result<crypto::Bytes>()>& fetch) const;
  // A representation outside the known set is answered 400: the name would travel on
  // to the service. An empty one is left to the handler.
  bool RefusedRepresentation(const std::string& rep, httplib::Response& res) const;
  std::optional<db::Medium> FindMedium(const std::optional<api::ID>& id) const;
  bool Offline() const;
  // Logs the failure and answers it.
  void Fail(httplib::Response& res, int status, const std::string& message) const;
  // The context of the request being handled.
  static const base::Context& Ctx();

  MediaSources sources_;
  std::string base_url_;
  std::string token_;
  base::Logger logger_;
};

}  // namespace brendolax::webservice
