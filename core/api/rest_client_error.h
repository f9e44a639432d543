// The failure of a service call answered with another status than the one it
// expects. It travels as the detail of a base::Error whose text is "unexpected
// status code from <method> <address>: <status>, <body>"; callers find it with
// err.As<RestClientError>().
#pragma once

#include <string>

#include "core/base/error.h"

namespace brendolax::api {

struct RestClientError {
  std::string method;
  std::string url;  // the full address, its secret query values redacted
  int status_code = 0;
  std::string body;  // the whole reply body as read
};

// The error of an unexpected status; `url` is redacted before it is kept or shown.
base::Error NewRestClientError(std::string method, std::string_view url, int status_code,
                               std::string body);

}  // namespace brendolax::api
