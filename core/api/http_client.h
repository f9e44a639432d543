// The service client's HTTP client, lent to code that talks to the service outside
// the JSON calls (media downloads, playlists): same key and user agent, same 401
// reporting, same idle connections, never follows a redirect (a 302 comes
// back as the reply, for the caller to follow by hand).
#pragma once

#include <memory>

#include "core/api/auth_key_interceptor.h"

namespace brendolax::api {

class HttpClient {
 public:
  HttpClient(std::shared_ptr<const AuthKeyInterceptor> interceptor, base::Duration timeout)
      : interceptor_(std::move(interceptor)), timeout_(timeout) {}

  // One exchange; the request's own time-out applies when it is above zero, else the
  // client's. Any status comes back as a reply.
  base::Result<HttpResponse> Do(const base::Context& ctx, HttpRequest request) const {
    const base::Duration timeout =
        request.timeout > base::Duration::zero() ? request.timeout : timeout_;
    return interceptor_->RoundTrip(ctx, std::move(request), timeout);
  }

  base::Duration timeout() const { return timeout_; }

 private:
  std::shared_ptr<const AuthKeyInterceptor> interceptor_;
  base::Duration timeout_;
};

}  // namespace brendolax::api
