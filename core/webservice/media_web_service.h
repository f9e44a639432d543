// The local media web service: an HTTP server on 127.0.0.1 at a port the system picks,
// handing local players what they cannot read from the service or the cache directly
// (rewritten HLS playlists, decrypted chunks and web images, face crops). Every request
// must carry the token made for this run; the port and the token change with every run,
// so addresses of an earlier run stop working.
//
// The service listens from construction until Stop; there is no restart. Handlers run
// in parallel on a pool of threads sized for requests that wait on the service for as
// long as the service client allows; a connection waits for its request without a
// thread (see LoopbackServer), slow callers are cut off by the read and write time-outs,
// and a caller that hangs up ends its request's fetch.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/webservice/media_sources.h"

namespace brendolax::webservice {

// Threads handling requests: a fetch may wait 20 s on the service. This many let a
// couple of dozen stalled fetches wait out their time while other requests are served.
inline constexpr int kServerThreads = 32;
inline constexpr base::Duration kReadTimeout = std::chrono::seconds(10);
inline constexpr base::Duration kWriteTimeout = std::chrono::seconds(20);
// Requests carry no body worth reading.
inline constexpr size_t kMaxRequestBody = 64 * 1024;
// How long destroying the service waits for its threads after its stop; a handler that
// pays its cancellation no attention is left to end on its own.
inline constexpr base::Duration kJoinLimit = std::chrono::seconds(10);

class MediaWebService {
 public:
  // Stops, waiting at most the join limit given at construction.
  virtual ~MediaWebService() = default;
  MediaWebService(const MediaWebService&) = delete;
  MediaWebService& operator=(const MediaWebService&) = delete;

  // "http://127.0.0.1:<port>".
  virtual const std::string& BaseUrl() const = 0;
  virtual const std::string& Secret() const = 0;

  // Closes the listener at once (new connections are refused), ends the work of every
  // running handler, and waits until every thread of the service has ended or `ctx`
  // ends; then it fails with the context's error. Any thread may call it, more than once.
  virtual base::Result<> Stop(const base::Context& ctx) = 0;

  // "<base>/api/v1/media/url?id=<id>&rep=<rep>&token=<token>", the arguments unchanged.
  virtual std::string GetRemoteMediaUrl(std::string_view id, std::string_view rep) const = 0;

 protected:
  MediaWebService() = default;
};

// Makes the token, binds 127.0.0.1 on a free port and starts serving. Fails with "could
// not create local rest api Secret: %w" (logged) or when nothing can be bound. The server
// and the HTTP library under it (which sets up TLS as it loads) are in the media module:
// programs call this as BX_MEDIA(webservice::NewMediaWebService), so that a command that
// hands out no address never loads them.
base::Result<std::unique_ptr<MediaWebService>> NewMediaWebService(
    MediaSources sources, base::Logger logger, base::Duration join_limit = kJoinLimit);

}  // namespace brendolax::webservice
