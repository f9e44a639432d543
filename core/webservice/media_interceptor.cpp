/*
 * Binds the service's paths to their handlers and holds the steps those handlers share. A request
 * passes the token check, has its representation name checked, and its remote id is turned into a
 * medium; a step that fails writes its own plain-text answer, and the handler then returns. Work
 * done for a request runs under the context of the thread handling it, so a caller that hangs up
 * ends that work too.
 */
#include "core/webservice/media_interceptor.h"

#include <array>

#include "core/base/format.h"
#include "core/webservice/loopback_server.h"
#include "core/webservice/plain_error.h"
#include "core/webservice/representations.h"

namespace brendolax::webservice {

MediaInterceptor::MediaInterceptor(MediaSources sources, std::string base_url, std::string token,
                                   base::Logger logger)
    : sources_(std::move(sources)),
      base_url_(std::move(base_url)),
      token_(std::move(token)),
      logger_(std::move(logger)) {}

const base::Context& MediaInterceptor::Ctx() { return LoopbackServer::RequestContext(); }

void MediaInterceptor::Register(httplib::Server& server, const SecurityHandler& security) const {
  using Handler = httplib::Server::Handler;
  using Method = httplib::Server& (httplib::Server::*)(const std::string&, Handler);
  // Get serves HEAD as well.
  static constexpr std::array<Method, 6> kMethods{
      &httplib::Server::Get,   &httplib::Server::Post,   &httplib::Server::Put,
      &httplib::Server::Patch, &httplib::Server::Delete, &httplib::Server::Options};
  // Throws std::bad_weak_ptr unless a shared_ptr already owns the interceptor, so it has to be
  // created with make_shared before this call.
  const std::shared_ptr<const MediaInterceptor> self = shared_from_this();
  const std::array<std::pair<std::string_view, Handler>, 3> routes{{
      {kPlaylistPath, [self](const auto& req, auto& res) { self->Playlist(req, res); }},
      {kMediaPath, [self](const auto& req, auto& res) { self->MediaDataContent(req, res); }},
      {kFacePath, [self](const auto& req, auto& res) { self->FaceThumbnail(req, res); }},
  }};
  // The paths hold no character that a route pattern reads specially, so each matches
  // itself exactly.
  for (const auto& [path, handler] : routes) {
    // Wrapped once per path, then bound under six methods: 3 paths make 18 routes, all behind the
    // same check.
    const Handler guarded = security.Middleware(handler);
    for (const Method method : kMethods) (server.*method)(std::string(path), guarded);
  }
}

// True means the 400 is already written and the handler must return without touching the answer.
bool MediaInterceptor::RefusedRepresentation(const std::string& rep, httplib::Response& res) const {
  if (rep.empty() || IsKnownRepresentation(rep)) return false;
  Fail(res, 400, base::Sprintf("unknown representation %q", rep));
  return true;
}

// An id that did not parse, a failed lookup and an unknown medium all come back empty, so the
// caller can't tell them apart; only the failed lookup is logged here.
std::optional<db::Medium> MediaInterceptor::FindMedium(const std::optional<api::ID>& id) const {
  if (!id) return std::nullopt;
  auto medium = sources_.repo->FindMediaByRemoteId(Ctx(), *id);
  if (!medium) {
    logger_.Error("failed to look up media", "id", id->String(), "err", medium.error());
    return std::nullopt;
  }
  return *std::move(medium);
}

bool MediaInterceptor::Offline() const { return sources_.connection_type() == "offline"; }

void MediaInterceptor::Fail(httplib::Response& res, int status, const std::string& message) const {
  // A caller that hung up, or a service that stops, ended the request.
  if (Ctx().Done()) {
    logger_.Debug("request ended before its answer", "err", message);
  } else {
    logger_.Error(message);
  }
  // Written in both cases: an ended request changes only the log level.
  WritePlainError(res, status, message);
}

}  // namespace brendolax::webservice
