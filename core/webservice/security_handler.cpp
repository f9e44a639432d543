/*
 * Wraps a handler so that it runs only after the request's token has matched.
 */
#include "core/webservice/security_handler.h"

#include <openssl/crypto.h>

#include "core/webservice/plain_error.h"

namespace brendolax::webservice {

bool TokensMatch(std::string_view given, std::string_view secret) {
  // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must agree first.
  if (given.size() != secret.size()) return false;
  return CRYPTO_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

httplib::Server::Handler SecurityHandler::Middleware(httplib::Server::Handler next) const {
  // The secret and `next` are held by value, so the returned handler does not depend on this
  // object's lifetime.
  return [secret = secret_, next = std::move(next)](const httplib::Request& req,
                                                    httplib::Response& res) {
    if (!TokensMatch(req.get_param_value("token"), secret)) {
      WritePlainError(res, 401, "Unauthorized");
      return;
    }
    next(req, res);
  };
}

}  // namespace brendolax::webservice
