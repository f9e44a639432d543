// Address helpers of the service client: query escaping, the origin that decides
// which requests may carry the account's key, and the redacted form of an address
// that is safe to log or to put into an error text.
#pragma once

#include <string>
#include <string_view>

#include "core/base/error.h"

namespace brendolax::api {

// The value escaped for a URL query: letters, digits and "-_.~" stay, a blank
// becomes "+", every other byte "%XX" (so "+", "/", "=", "&" and "#" cannot change
// the query).
std::string QueryEscape(std::string_view value);

// Scheme, host and port of an address, lower case, with the scheme's default port
// filled in: two addresses reach the same service exactly when their origins match.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;

  friend bool operator==(const Origin&, const Origin&) = default;
};
base::Result<Origin> OriginOf(std::string_view url);

// `reference` (an address, or a part of one: "//host/x", "/x?y", "x") read against the
// absolute address `base`, as a Location header is read against the request's address.
base::Result<std::string> ResolveReference(std::string_view base, std::string_view reference);

// Whether the host of an origin names this machine: "localhost", an address of
// 127.0.0.0/8, or the IPv6 loopback address, bracketed as in an origin ("[::1]") or bare.
bool IsLoopbackHost(std::string_view host);

// The path of an absolute address ("/api/v1/account/login"), without its query.
std::string PathOf(std::string_view url);

// The address with the values of secret query parameters (the share access key) and
// any fragment (a share link's password) replaced by "redacted".
std::string RedactUrl(std::string_view url);

}  // namespace brendolax::api
