// The token check in front of every handler of the local web service. The token is made
// afresh for each run and lives only in memory, so no other program on the machine can
// read the library through the service.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

namespace brendolax::webservice {

// Equal lengths, then every byte compared whatever the earlier ones gave, so the time
// taken tells nothing about how much of a guess was right.
bool TokensMatch(std::string_view given, std::string_view secret);

class SecurityHandler {
 public:
  explicit SecurityHandler(std::string secret) : secret_(std::move(secret)) {}

  const std::string& Secret() const { return secret_; }

  // `next` for requests whose first "token" query value is the token; 401
  // "Unauthorized" for every other, before any of the handler's work.
  httplib::Server::Handler Middleware(httplib::Server::Handler next) const;

 private:
  std::string secret_;
};

}  // namespace brendolax::webservice
