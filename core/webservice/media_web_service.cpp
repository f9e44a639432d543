#include "core/webservice/media_web_service.h"

#include <cerrno>
#include <cstring>

#include "core/base/format.h"
#include "core/crypto/text_secret.h"
#include "core/utils/process/listen_backlog.h"
#include "core/webservice/loopback_server.h"
#include "core/webservice/media_interceptor.h"
#include "core/webservice/plain_error.h"
#include "core/webservice/security_handler.h"

namespace brendolax::webservice {

namespace {

void ConfigureServer(httplib::Server& server) {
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

class LoopbackMediaWebService final : public MediaWebService {
 public:
  LoopbackMediaWebService(std::string secret, base::Logger logger, base::Duration join_limit)
      : logger_(std::move(logger)),
        secret_(std::move(secret)),
        join_limit_(join_limit),
        server_(std::make_shared<LoopbackServer>(kServerThreads, logger_)) {}
  ~LoopbackMediaWebService() override;

  const std::string& BaseUrl() const override { return base_url_; }
  const std::string& Secret() const override { return secret_; }
  base::Result<> Stop(const base::Context& ctx) override { return server_->Stop(ctx); }
  std::string GetRemoteMediaUrl(std::string_view id, std::string_view rep) const override;

  // Binds and starts serving; the port in the base address.
  base::Result<> Serve(MediaSources sources);

 private:
  base::Logger logger_;
  std::string secret_;
  base::Duration join_limit_;
  // Shared with the server's threads, which keep it (and the handlers' interceptor) for
  // as long as one of them outlives the service.
  std::shared_ptr<LoopbackServer> server_;
  std::string base_url_;
};

LoopbackMediaWebService::~LoopbackMediaWebService() {
  // Handlers see their work cancelled and callers are cut off by the time-outs, so the
  // wait ends, unless a handler pays no attention: it is not waited for without limit.
  auto limit = base::WithTimeout(base::Context::Background(), join_limit_);
  if (auto stopped = server_->Stop(limit.ctx); !stopped) {
    logger_.Error("the local web service's handlers did not end; they end on their own", "err",
                  stopped.error());
  }
  limit.cancel();
  server_->Release();
}

base::Result<> LoopbackMediaWebService::Serve(MediaSources sources) {
  LoopbackServer& server = *server_;
  ConfigureServer(server);
  // The loopback address itself: a name such as "localhost" may resolve elsewhere.
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    return base::Errorf("failed to listen on 127.0.0.1: %s", std::strerror(errno));
  }
  // A player asks for many segments at once.
  utils::WidenListenBacklog(port);
  base_url_ = "http://127.0.0.1:" + std::to_string(port);
  logger_.Info("Listening on " + base_url_);

  // Routes exist before the first connection is accepted; the server keeps the
  // interceptor for as long as a handler may run.
  const auto interceptor =
      std::make_shared<MediaInterceptor>(std::move(sources), base_url_, secret_, logger_);
  interceptor->Register(server, SecurityHandler(secret_));
  server.Start();
  return base::Ok();
}

std::string LoopbackMediaWebService::GetRemoteMediaUrl(std::string_view id,
                                                       std::string_view rep) const {
  const std::string address =
      base::Sprintf("%s/api/v1/media/url?id=%s&rep=%s&token=", base_url_, id, rep);
  logger_.Debug("called GetRemoteMediaUrl", "id", id, "rep", rep, "result", address);
  return address + secret_;
}

}  // namespace

base::Result<std::unique_ptr<MediaWebService>> NewMediaWebService(MediaSources sources,
                                                                  base::Logger logger,
                                                                  base::Duration join_limit) {
  auto secret = crypto::NewTextSecret();
  if (!secret) {
    base::Error err = base::Errorf("could not create local rest api Secret: %w", secret.error());
    logger.Error(err.Message());
    return err;
  }
  auto service =
      std::make_unique<LoopbackMediaWebService>(std::move(*secret), std::move(logger), join_limit);
  BX_TRY(service->Serve(std::move(sources)));
  return service;
}

}  // namespace brendolax::webservice
