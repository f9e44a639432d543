// The bodies of ApiClient's call templates, for the files that define its calls.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/api/api_client.h"
#include "core/api/rest_requests.h"

namespace brendolax::api {

// With a Reply of None success carries no value; otherwise the reply is decoded into a record that
// starts out value-initialised.
template <class Reply, class Body>
std::conditional_t<std::is_same_v<Reply, ApiClient::None>, base::Result<>, base::Result<Reply>>
ApiClient::Call(const base::Context& ctx, const Endpoint& endpoint, std::string_view query,
                const Body& body) const {
  // The query is appended as it stands: nothing here adds the question mark or escapes a value.
  std::string path = std::string(endpoint.path) + std::string(query);
  if constexpr (std::is_same_v<Reply, None>) {
    // The null pointer is typed so that the reply type can be deduced, and means nothing to
    // decode. The zero duration leaves the client's own timeout in force.
    return RequestWithTimeout(ctx, rest_, endpoint.method, std::move(path), endpoint.status, body,
                              static_cast<None*>(nullptr), base::Duration::zero(),
                              endpoint.max_reply_bytes, endpoint.log_bodies);
  } else {
    Reply reply{};
    // A failure leaves here with its error, so a partly filled reply is not handed out.
    BX_TRY(RequestWithTimeout(ctx, rest_, endpoint.method, std::move(path), endpoint.status, body,
                              &reply, base::Duration::zero(), endpoint.max_reply_bytes,
                              endpoint.log_bodies));
    return reply;
  }
}

// For calls whose caller needs the status too. A 409 can come back with a record and no error, so
// an empty error alone does not mean that something was created.
template <class Reply, class Body>
StatusResult<Reply> ApiClient::CallWithStatus(const base::Context& ctx, const Endpoint& endpoint,
                                              std::string_view query, const Body& body,
                                              base::Duration timeout) const {
  return RequestWithBodyStatusTimeout<Reply>(ctx, rest_, endpoint.method,
                                             std::string(endpoint.path) + std::string(query), body,
                                             endpoint.status, timeout, endpoint.max_reply_bytes);
}

}  // namespace brendolax::api
