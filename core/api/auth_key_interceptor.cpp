/*
 * Sends requests for the service client and decides which of them may carry the account's API key.
 * Setters and getters share one mutex-guarded state, and RoundTrip works on a copy of it taken at
 * its start. That copy's base address is compared with the request's origin, and the result
 * governs both the key header on the way out and the handling of a 401 on the way back.
 */
#include "core/api/auth_key_interceptor.h"

#include <algorithm>

#include "core/api/ascii.h"
#include "core/api/curl_exchange.h"

namespace brendolax::api {

namespace {

std::optional<Origin> OriginOrNone(std::string_view url) {
  auto origin = OriginOf(url);
  return origin ? std::optional<Origin>(*std::move(origin)) : std::nullopt;
}

void SetHeader(HttpHeaders& headers, std::string_view name, std::string value) {
  // Erasing first, whatever the letter case, leaves exactly one header of this name: a caller's
  // "user-agent" is replaced, not doubled.
  std::erase_if(headers, [&](const auto& h) { return EqualFold(h.first, name); });
  headers.emplace_back(std::string(name), std::move(value));
}

}  // namespace

AuthKeyInterceptor::AuthKeyInterceptor(std::string base_url, std::string user_agent,
                                       base::Logger logger)
    : user_agent_(std::move(user_agent)), logger_(std::move(logger)) {
  SetBaseUrl(std::move(base_url));
}

void AuthKeyInterceptor::SetApiKey(std::optional<std::string> key) {
  std::lock_guard lock(mu_);
  state_.api_key = std::move(key).value_or("");
}

std::string AuthKeyInterceptor::ApiKey() const {
  std::lock_guard lock(mu_);
  return state_.api_key;
}

void AuthKeyInterceptor::SetObserver(std::shared_ptr<ApiClientObserver> observer) {
  std::lock_guard lock(mu_);
  state_.observer = std::move(observer);
}

void AuthKeyInterceptor::SetBaseUrl(std::string base_url) {
  std::lock_guard lock(mu_);
  state_.base_url = std::move(base_url);
}

std::string AuthKeyInterceptor::BaseUrl() const {
  std::lock_guard lock(mu_);
  return state_.base_url;
}

AuthKeyInterceptor::State AuthKeyInterceptor::Snapshot() const {
  std::lock_guard lock(mu_);
  return state_;
}

base::Result<HttpResponse> AuthKeyInterceptor::RoundTrip(const base::Context& ctx,
                                                         HttpRequest request,
                                                         base::Duration timeout) const {
  // The copy keeps key, address and observer consistent for the whole exchange, holds the observer
  // alive, and leaves the mutex free during network traffic and the observer's callback.
  const State state = Snapshot();
  // The base address is parsed here rather than when it is set: a program that sends nothing
  // parses no address, and so never loads the library that parses them.
  const std::optional<Origin> base_origin = OriginOrNone(state.base_url);
  // Two empty optionals compare equal, so without the first test a malformed base address would
  // match a malformed request URL.
  const bool to_service = base_origin && OriginOrNone(request.url) == base_origin;
  if (to_service) request.headers.emplace_back("X-API-KEY", state.api_key);
  SetHeader(request.headers, "User-Agent", user_agent_);

  HttpResponse response = BX_TRY(PerformExchange(ctx, request, timeout));
  if (to_service && state.observer && response.status == 401) {
    const std::string path = PathOf(request.url);
    if (path != kLoginPath) {
      logger_.Warn("got 401, invalidating session", "url", path);
      state.observer->SessionInvalidated();
    }
  }
  return response;
}

}  // namespace brendolax::api
