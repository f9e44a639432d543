// The connection state every request of the service client reads whole: the base
// address, the account's API key, the user agent and the session observer. It adds
// the "X-API-KEY" and "User-Agent" headers to each request and reports a 401.
//
// The key goes only to the base address' scheme, host and port, and only a 401 from
// there invalidates the session: a download that follows a redirect to a storage
// host never sees the key, and a 401 of that host says nothing about the session.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/api/api_client_observer.h"
#include "core/api/http_message.h"
#include "core/api/url.h"
#include "core/base/context.h"
#include "core/base/log.h"

namespace brendolax::api {

// The path whose 401 means wrong credentials, not a lost session.
inline constexpr std::string_view kLoginPath = "/api/v1/account/login";

class AuthKeyInterceptor {
 public:
  AuthKeyInterceptor(std::string base_url, std::string user_agent, base::Logger logger);

  void SetApiKey(std::optional<std::string> key);
  // The key every request carries now; empty when there is none.
  std::string ApiKey() const;
  void SetObserver(std::shared_ptr<ApiClientObserver> observer);
  void SetBaseUrl(std::string base_url);
  std::string BaseUrl() const;
  const base::Logger& logger() const { return logger_; }

  // Adds the headers, performs the exchange on the shared pool and reports a 401 of
  // the service to the observer before the reply goes back.
  base::Result<HttpResponse> RoundTrip(const base::Context& ctx, HttpRequest request,
                                       base::Duration timeout) const;

 private:
  struct State {
    std::string base_url;  // a malformed one is nobody's origin: no request carries the key
    std::string api_key;
    std::shared_ptr<ApiClientObserver> observer;
  };
  State Snapshot() const;

  const std::string user_agent_;
  const base::Logger logger_;
  mutable std::mutex mu_;
  State state_;
};

}  // namespace brendolax::api
