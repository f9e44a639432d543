// The client of the service's REST API: every call goes to the base address plus its
// path, carries the API key and the user agent (through the interceptor), expects
// exactly one status and gets a RestClientError for any other. One RestClient serves
// every thread; its setters may be called while requests run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/api/api_client_observer.h"
#include "core/api/auth_key_interceptor.h"
#include "core/api/call_outcomes.h"
#include "core/api/http_client.h"
#include "core/base/context.h"
#include "core/base/log.h"

namespace brendolax::api {

// One call of the request family, before its body is sent.
struct RestCall {
  std::string_view method;
  std::string path;  // appended to the base address as it is, query included
  int expected_status = 200;
  std::optional<std::string> json_body;  // the encoded request record, when one is given
  base::Duration timeout{};              // zero: the client's
  bool json_content_type = true;         // "Content-Type: application/json"
  size_t max_reply_bytes = kMaxReplyBodyBytes;
  // Off for calls whose bodies are the account's credentials and keys, which no log
  // line carries, redacted or not.
  bool log_bodies = true;
};

class RestClient {
 public:
  static constexpr base::Duration kDefaultTimeout = std::chrono::seconds(20);

  RestClient(std::string base_url, std::string user_agent, base::Logger logger,
             base::Duration timeout = kDefaultTimeout);

  void SetApiKey(std::optional<std::string> key) { interceptor_->SetApiKey(std::move(key)); }
  std::string GetApiKey() const { return interceptor_->ApiKey(); }
  void SetObserver(std::shared_ptr<ApiClientObserver> observer) {
    interceptor_->SetObserver(std::move(observer));
  }
  void SetBaseUrl(std::string base_url) { interceptor_->SetBaseUrl(std::move(base_url)); }
  std::string GetBaseUrl() const { return interceptor_->BaseUrl(); }
  HttpClient GetHttpClient() const { return HttpClient(interceptor_, timeout_); }
  const base::Logger& logger() const { return logger_; }
  // Told of every call that the service answered or that ran into its time-out.
  const CallOutcomes& outcomes() const { return outcomes_; }

  // Sends the call and returns the whole reply body when the status is the expected
  // one; otherwise the error names the method, the address, the status and the body.
  // Writes the debug lines of the request and the reply (secrets removed).
  base::Result<std::string> Exchange(const base::Context& ctx, const RestCall& call) const;

 private:
  std::shared_ptr<AuthKeyInterceptor> interceptor_;
  base::Duration timeout_;
  base::Logger logger_;
  CallOutcomes outcomes_;
};

}  // namespace brendolax::api
