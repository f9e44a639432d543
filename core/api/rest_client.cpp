/*
 * Carries out one REST call: builds the request from the base address and the RestCall, sends it
 * through the interceptor and returns the body or an error. Listeners are told the outcome before
 * the status is judged, so an unexpected status still counts as answered.
 */
#include "core/api/rest_client.h"

#include "core/api/log_redaction.h"
#include "core/api/rest_client_error.h"
#include "core/api/url.h"

namespace brendolax::api {

namespace {

// Joins the headers as "A: 1, B: 2" and redacts nothing. Exchange calls it before the interceptor
// sees the request, so the API key is not among them.
std::string HeadersText(const HttpHeaders& headers) {
  std::string out;
  for (const auto& [name, value] : headers) {
    if (!out.empty()) out += ", ";
    out += name + ": " + value;
  }
  return out;
}

}  // namespace

// Members are initialised in declaration order: the interceptor is given the logger before logger_
// moves it away.
RestClient::RestClient(std::string base_url, std::string user_agent, base::Logger logger,
                       base::Duration timeout)
    : interceptor_(
          std::make_shared<AuthKeyInterceptor>(std::move(base_url), std::move(user_agent), logger)),
      timeout_(timeout),
      logger_(std::move(logger)) {}

base::Result<std::string> RestClient::Exchange(const base::Context& ctx,
                                               const RestCall& call) const {
  const bool debug = logger_.Enabled(base::kLevelDebug);
  if (call.json_body && debug && call.log_bodies) {
    logger_.Debug("🌐 ->", "url", RedactUrl(call.path), "method", call.method, "body",
                  RedactBodyForLog(*call.json_body));
  }
  HttpRequest request;
  request.method = std::string(call.method);
  request.url = GetBaseUrl() + call.path;
  request.body = call.json_body;
  request.max_body_bytes = call.max_reply_bytes;
  if (call.json_content_type) request.headers.emplace_back("Content-Type", "application/json");
  // Made before the request is moved into RoundTrip, because the reply's log lines and the status
  // error need it later.
  const std::string shown_url = RedactUrl(request.url);
  if (debug) {
    logger_.Debug("🌐 ->", "url", shown_url, "method", call.method, "headers",
                  HeadersText(request.headers));
  }

  const auto started = std::chrono::steady_clock::now();
  const base::Duration timeout = call.timeout > base::Duration::zero() ? call.timeout : timeout_;
  base::Result<HttpResponse> exchanged = interceptor_->RoundTrip(ctx, std::move(request), timeout);
  if (!exchanged) {
    // Only a time-out is told; a refused connection, a cancelled context or an oversized reply
    // leaves the listeners uninformed.
    const auto* failure = exchanged.error().As<RestClientError>();
    if (failure && failure->transport == TransportFailure::kTimedOut) {
      outcomes_.Tell(CallOutcome::kTimedOut);
    }
    return exchanged.error();
  }
  outcomes_.Tell(CallOutcome::kAnswered);
  HttpResponse response = std::move(*exchanged);
  if (debug) {
    const auto duration = std::chrono::steady_clock::now() - started;
    if (call.log_bodies) {
      logger_.Debug("🌐 <-", "url", shown_url, "method", call.method, "duration", duration, "body",
                    RedactBodyForLog(response.body));
    } else {
      logger_.Debug("🌐 <-", "url", shown_url, "method", call.method, "duration", duration);
    }
  }
  if (response.status != call.expected_status) {
    return NewRestClientError(std::string(call.method), shown_url, response.status,
                              std::move(response.body));
  }
  // A member is not moved implicitly on return; without std::move the whole body would be copied.
  return std::move(response.body);
}

}  // namespace brendolax::api
