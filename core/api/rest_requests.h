// The request family of the service client: each member sends one call through a
// RestClient with its method, path and expected status, encodes the request record
// (when one is given) and decodes the reply into a fresh record.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/api/log_redaction.h"
#include "core/api/rest_client.h"
#include "core/api/rest_client_error.h"
#include "core/api/status_result.h"
#include "core/api/wire_codec.h"
#include "core/base/format.h"

namespace brendolax::api {

namespace rest_internal {

// Encoding reports trouble through `state`, not through its return value, so the state has to be
// read before the JSON may be sent. On failure the error wraps the encoder's own and quotes the
// record in the form RedactJson gives it.
template <class Body>
base::Result<std::string> EncodeBody(const Body& body) {
  wire::EncodeState state;
  const wire::Json json = wire::Encode(body, state);
  if (state.error) {
    return base::Errorf("failed to serialize http-request payload %+v: %w", RedactJson(json).dump(),
                        *state.error);
  }
  // Invalid UTF-8 in a text becomes U+FFFD rather than failing the call.
  return json.dump(-1, ' ', false, wire::Json::error_handler_t::replace);
}

}  // namespace rest_internal

// Sends `body` (unless it is rest_internal::None) and decodes the reply into `reply`
// (unless it is null). A time-out of zero means the client's; a reply body longer than
// `max_reply_bytes` fails the call; without `log_bodies` neither body reaches a log line.
template <class Body, class Reply>
base::Result<> RequestWithTimeout(const base::Context& ctx, const RestClient& client,
                                  std::string_view method, std::string path, int expected_status,
                                  const Body& body, Reply* reply, base::Duration timeout,
                                  size_t max_reply_bytes = kMaxReplyBodyBytes,
                                  bool log_bodies = true) {
  // The body starts absent, so a call made with None sends none. The `true` is the flag that
  // GetStringRequest turns off to send no "Content-Type".
  RestCall call{method, std::move(path), expected_status, std::nullopt, timeout,
                true,   max_reply_bytes, log_bodies};
  // Decided at compile time, so None never needs to be encodable. A record that can't be encoded
  // returns its error here, before anything is sent.
  if constexpr (!std::is_same_v<Body, rest_internal::None>) {
    call.json_body = BX_TRY(rest_internal::EncodeBody(body));
  }
  const std::string reply_body = BX_TRY(client.Exchange(ctx, call));
  // Two ways to ignore the reply: a None type removes the decoding altogether, while a null
  // pointer of a real type skips it at run time. Otherwise the decoder's result is the call's
  // result, so an unreadable reply fails a call the service has already carried out.
  if constexpr (!std::is_same_v<Reply, rest_internal::None>) {
    if (reply) return wire::Decode(reply_body, *reply);
  }
  return base::Ok();
}

// Shortcut with the client's own time-out, the default reply limit and body logging left on; a
// call that needs to change one of these goes to RequestWithTimeout.
template <class Body, class Reply>
base::Result<> Request(const base::Context& ctx, const RestClient& client, std::string_view method,
                       std::string path, int expected_status, const Body& body, Reply* reply) {
  return RequestWithTimeout(ctx, client, method, std::move(path), expected_status, body, reply,
                            base::Duration::zero());
}

// Reply appears in no parameter, so callers must name it; on failure the partly filled record is
// dropped and just the error comes back.
template <class Reply>
base::Result<Reply> GetRequest(const base::Context& ctx, const RestClient& client, std::string path,
                               int expected_status) {
  Reply reply{};
  BX_TRY(
      Request(ctx, client, "GET", std::move(path), expected_status, rest_internal::None{}, &reply));
  return reply;
}

// Reply comes before Body so that callers name the reply type and let the body's be deduced. The
// expected status is fixed at 200.
template <class Reply, class Body>
base::Result<Reply> RequestWithBody(const base::Context& ctx, const RestClient& client,
                                    std::string_view method, std::string path, const Body& body) {
  Reply reply{};
  BX_TRY(Request(ctx, client, method, std::move(path), 200, body, &reply));
  return reply;
}

template <class Body>
base::Result<> RequestWithBodyNoResponse(const base::Context& ctx, const RestClient& client,
                                         std::string_view method, std::string path,
                                         const Body& body) {
  // A bare nullptr would not let the compiler deduce Reply, hence the cast to a None pointer; 204
  // means the service answers without content.
  return Request(ctx, client, method, std::move(path), 204, body,
                 static_cast<rest_internal::None*>(nullptr));
}

inline base::Result<> RequestNoBodyNoResponse(const base::Context& ctx, const RestClient& client,
                                              std::string_view method, std::string path) {
  return Request(ctx, client, method, std::move(path), 204, rest_internal::None{},
                 static_cast<rest_internal::None*>(nullptr));
}

// Sorts the outcome into reply, status and error. The status alone doesn't tell success: a call
// that got no answer also reports 200, with its error set, so callers must look at the error too.
// Success reports 200 whatever `expected_status` was.
template <class Reply, class Body>
StatusResult<Reply> RequestWithBodyStatusTimeout(const base::Context& ctx, const RestClient& client,
                                                 std::string_view method, std::string path,
                                                 const Body& body, int expected_status,
                                                 base::Duration timeout,
                                                 size_t max_reply_bytes = kMaxReplyBodyBytes) {
  Reply reply{};
  base::Result<> sent = RequestWithTimeout(ctx, client, method, std::move(path), expected_status,
                                           body, &reply, timeout, max_reply_bytes);
  if (sent) return {std::move(reply), 200, std::nullopt};
  const RestClientError* status_error = sent.error().As<RestClientError>();
  // The error is of another kind when, for example, the body could not be encoded; there is then
  // no service status to pass on.
  if (!status_error || !status_error->Answered()) return {std::move(reply), 200, sent.error()};
  // A conflict answer carries a body of the same shape as the reply, decoded into a fresh record.
  // If that works the error stays empty, and 409 is the caller's one sign of the conflict.
  if (status_error->status_code == 409) {
    Reply conflict{};
    auto decoded = wire::Decode(status_error->body, conflict);
    return {std::move(conflict), 409,
            decoded ? std::nullopt : std::optional<base::Error>(decoded.error())};
  }
  // For other statuses there is no reply at all, so the optional must be checked before use.
  return {std::nullopt, status_error->status_code, sent.error()};
}

template <class Reply, class Body>
StatusResult<Reply> RequestWithBodyStatus(const base::Context& ctx, const RestClient& client,
                                          std::string_view method, std::string path,
                                          const Body& body, int expected_status) {
  // Reply has to be spelled out because no argument reveals it; the zero time-out selects the
  // client's.
  return RequestWithBodyStatusTimeout<Reply>(ctx, client, method, std::move(path), body,
                                             expected_status, base::Duration::zero());
}

// The reply body as text, undecoded; the request carries no "Content-Type".
inline base::Result<std::string> GetStringRequest(const base::Context& ctx,
                                                  const RestClient& client, std::string path,
                                                  int expected_status) {
  return client.Exchange(ctx, RestCall{"GET", std::move(path), expected_status, std::nullopt,
                                       base::Duration::zero(), false});
}

}  // namespace brendolax::api
