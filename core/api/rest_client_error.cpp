#include "core/api/rest_client_error.h"

#include "core/api/url.h"
#include "core/base/format.h"

namespace brendolax::api {

base::Error NewRestClientError(std::string method, std::string_view url, int status_code,
                               std::string body) {
  RestClientError detail{std::move(method), RedactUrl(url), status_code, std::move(body)};
  std::string text = base::Sprintf("unexpected status code from %s %s: %d, %s", detail.method,
                                   detail.url, detail.status_code, detail.body);
  return base::Error::WithDetail(std::move(text), std::move(detail));
}

}  // namespace brendolax::api
