/*
 * Only fills in the response object, so a caller must return afterwards or later code could
 * replace the error.
 */
#include "core/webservice/plain_error.h"

#include <string>

namespace brendolax::webservice {

void WritePlainError(httplib::Response& res, int status, std::string_view message) {
  res.status = status;
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(std::string(message) + "\n", "text/plain; charset=utf-8");
}

}  // namespace brendolax::webservice
