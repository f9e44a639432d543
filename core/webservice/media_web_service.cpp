#include "core/webservice/media_web_service.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>

#include "core/base/format.h"
#include "core/crypto/text_secret.h"
#include "core/utils/listen_backlog.h"
#include "core/webservice/plain_error.h"

namespace brendolax::webservice {

// Whether the serving thread has ended, for Stop to wait on.
struct MediaWebService::Serving {
  std::mutex mu;
  std::condition_variable cv;
  bool ended = false;
  // httplib's stop closes the listener once; a second would close a closed socket.
  bool listener_closed = false;
};

namespace {

// How often Stop looks again while it waits: httplib drops a stop that comes before
// its accept loop runs, so the listener is closed only once that loop is seen running.
constexpr auto kStopRecheck = std::chrono::milliseconds(10);

void ConfigureServer(httplib::Server& server) {
  server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  server.set_read_timeout(kReadTimeout);
  server.set_write_timeout(kWriteTimeout);
  server.set_payload_max_length(kMaxRequestBody);
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (res.status != 404 || !res.body.empty())
          return httplib::Server::HandlerResponse::Unhandled;
        WritePlainError(res, 404, "404 page not found");
        return httplib::Server::HandlerResponse::Handled;
      }));
}

}  // namespace

MediaWebService::MediaWebService(std::string secret, base::Logger logger)
    : logger_(std::move(logger)),
      security_(std::move(secret)),
      requests_(base::WithCancel(base::Context::Background())),
      serving_(std::make_shared<Serving>()) {}

MediaWebService::~MediaWebService() {
  if (!serving_thread_.joinable()) return;
  // Handlers see their work cancelled and callers are cut off by the time-outs, so
  // this wait ends.
  (void)Stop(base::Context::Background());
  serving_thread_.join();
}

base::Result<std::unique_ptr<MediaWebService>> NewMediaWebService(MediaSources sources,
                                                                  base::Logger logger) {
  auto secret = crypto::NewTextSecret();
  if (!secret) {
    base::Error err = base::Errorf("could not create local rest api Secret: %w", secret.error());
    logger.Error(err.Message());
    return err;
  }
  std::unique_ptr<MediaWebService> service(new MediaWebService(std::move(*secret), logger));
  httplib::Server& server = service->server_;
  ConfigureServer(server);
  // The loopback address itself: a name such as "localhost" may resolve elsewhere.
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    return base::Errorf("failed to listen on 127.0.0.1: %s", std::strerror(errno));
  }
  // A player asks for many segments at once.
  utils::WidenListenBacklog(port);
  service->base_url_ = "http://127.0.0.1:" + std::to_string(port);
  logger.Info("Listening on " + service->base_url_);

  // Routes exist before the first connection is accepted.
  service->interceptor_ = std::make_unique<MediaInterceptor>(
      std::move(sources), service->base_url_, service->Secret(), service->requests_.ctx, logger);
  service->interceptor_->Register(server, service->security_);

  service->serving_thread_ = std::thread([&server, serving = service->serving_, logger] {
    if (!server.listen_after_bind()) logger.Error("the local web service stopped serving");
    {
      std::lock_guard lock(serving->mu);
      serving->ended = true;
    }
    serving->cv.notify_all();
  });
  return service;
}

base::Result<> MediaWebService::Stop(const base::Context& ctx) {
  std::call_once(stop_once_, [this] { requests_.cancel(); });
  const std::shared_ptr<Serving> serving = serving_;
  const base::Context::Registration wake = ctx.OnDone([serving] {
    { std::lock_guard lock(serving->mu); }
    serving->cv.notify_all();
  });
  std::unique_lock lock(serving->mu);
  while (!serving->ended) {
    if (auto err = ctx.Err()) return *err;
    if (!serving->listener_closed && server_.is_running()) {
      server_.stop();
      serving->listener_closed = true;
    }
    serving->cv.wait_for(lock, kStopRecheck);
  }
  return base::Ok();
}

std::string MediaWebService::GetRemoteMediaUrl(std::string_view id, std::string_view rep) const {
  const std::string address =
      base::Sprintf("%s/api/v1/media/url?id=%s&rep=%s&token=", base_url_, id, rep);
  logger_.Debug("called GetRemoteMediaUrl", "id", id, "rep", rep, "result", address);
  return address + Secret();
}

}  // namespace brendolax::webservice
