// The request and reply of one HTTP exchange, as the service client and the borrowed
// HTTP client (media downloads) hand them over.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/error.h"
#include "core/base/time.h"

namespace brendolax::api {

// Reply bodies collected in memory are refused beyond this size unless a call sets its
// own, so that a broken or hostile service cannot exhaust the memory of the machine.
inline constexpr size_t kMaxReplyBodyBytes = size_t{64} << 20;

// A request with a body sink keeps the body of a reply outside 2xx as the error text,
// up to this size (the transfer stops there).
inline constexpr size_t kMaxErrorBodyBytes = size_t{64} << 10;

// Header lines in the order they are sent or were received.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The first value of the named header (compared without regard to case).
std::optional<std::string> FindHeader(const HttpHeaders& headers, std::string_view name);

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  // Sent as given; a header with an empty value is sent with an empty value.
  HttpHeaders headers;
  std::optional<std::string> body;
  // The time-out of the whole exchange, reading the reply included; zero means the
  // client's own.
  base::Duration timeout{};
  // When set, hears the status and headers of the reply before its body; an error stops
  // the transfer and is returned.
  std::function<base::Result<>(int status, const HttpHeaders& headers)> on_headers;
  // When set, receives the body of a 2xx reply piece by piece instead of collecting it
  // (large downloads); an error stops the transfer and is returned. The body of any
  // other reply never reaches it.
  std::function<base::Result<>(std::string_view)> body_sink;
  // The largest body collected in memory when there is no sink.
  size_t max_body_bytes = kMaxReplyBodyBytes;
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  // With a body sink: empty for a 2xx reply, otherwise the start of the body (at most
  // kMaxErrorBodyBytes).
  std::string body;
};

}  // namespace brendolax::api
