// The failure of a service call: a reply with another status than the one the call
// expects ("unexpected status code from <method> <address>: <status>, <body>"), or no
// usable reply at all (a transport failure: the connection, the time-out, the caller's
// context, a reply over its size limit). Either travels as the detail of a base::Error;
// callers find it with err.As<RestClientError>() and decide on its status and class,
// never on the error's text, which carries the address and the service's words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace brendolax::api {

// Why no usable reply came.
enum class TransportFailure : uint8_t {
  kNone,                // a reply came: its status is the one that counts
  kConnectionRefused,   // nothing accepts connections at the address
  kNoRouteToHost,       // the host cannot be reached
  kNetworkUnreachable,  // the machine has no network to reach it by
  kHostNotFound,        // the name does not resolve
  kConnectFailed,       // the connection failed for another reason
  kConnectionLost,      // sending or receiving on the connection failed
  kTls,                 // the secure channel could not be set up or the peer not verified
  kTimedOut,            // the call's own time-out ended it (wraps base::ErrDeadlineExceeded())
  kCancelled,           // the caller's context ended (wraps the context's error)
  kReplyTooLarge,       // the reply body exceeded the call's limit
  kOther,
};

struct RestClientError {
  std::string method;
  std::string url;      // the full address, its secret query values redacted
  int status_code = 0;  // the reply's status; 0 when none came
  std::string body;     // the whole reply body as read (a status failure)
  TransportFailure transport = TransportFailure::kNone;

  // True when the service answered (with a status the call did not expect).
  bool Answered() const { return transport == TransportFailure::kNone; }
};

// The error of an unexpected status; `url` is redacted before it is kept or shown.
base::Error NewRestClientError(std::string method, std::string_view url, int status_code,
                               std::string body);

// The error of a transport failure, with `text` as its message and `cause` (the
// context's error, the time-out) kept in its chain; `url` is redacted as above.
base::Error NewTransportError(std::string method, std::string_view url, TransportFailure failure,
                              std::string text, std::optional<base::Error> cause = std::nullopt,
                              int status_code = 0);

}  // namespace brendolax::api
