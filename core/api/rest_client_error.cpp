/*
 * Builds the base::Error values that carry a RestClientError as their detail, for an unexpected
 * status and for a transport failure. Both redact the address before they store it.
 */
#include "core/api/rest_client_error.h"

#include "core/api/url.h"
#include "core/base/format.h"

namespace brendolax::api {

base::Error NewRestClientError(std::string method, std::string_view url, int status_code,
                               std::string body) {
  RestClientError detail{std::move(method), RedactUrl(url), status_code, std::move(body)};
  // The text is formatted from the detail, so this must happen before the detail is moved into the
  // error.
  std::string text = base::Sprintf("unexpected status code from %s %s: %d, %s", detail.method,
                                   detail.url, detail.status_code, detail.body);
  return base::Error::WithDetail(std::move(text), std::move(detail));
}

base::Error NewTransportError(std::string method, std::string_view url, TransportFailure failure,
                              std::string text, std::optional<base::Error> cause, int status_code) {
  RestClientError detail{.method = std::move(method),
                         .url = RedactUrl(url),
                         .status_code = status_code,
                         .transport = failure};
  // Without a cause there is no chain to keep; with one, Is() can still find it, for example the
  // deadline error.
  if (!cause) return base::Error::WithDetail(std::move(text), std::move(detail));
  return base::Error::WrapWithDetail(std::move(text), *std::move(cause), std::move(detail));
}

}  // namespace brendolax::api
