// A crash endpoint on 127.0.0.1 (a random port) for tests: it records every request
// and answers as the test tells it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace brendolax::crash::testing {

struct ReceivedRequest {
  std::string method;
  std::string path;
  std::string body;
  std::multimap<std::string, std::string> headers;
};

class EndpointStub {
 public:
  enum class Transport { kPlain, kSelfSignedTls };

  explicit EndpointStub(Transport transport = Transport::kPlain);
  ~EndpointStub();

  // The crash endpoint's address; UrlOf gives another path on the same server.
  std::string Url() const;
  std::string UrlOf(const std::string& path) const;

  // Every answer from now on has this status (204 at the start).
  void AnswerWith(int status);
  // Every answer from now on is a 302 to this path.
  void RedirectTo(const std::string& path);
  // Every answer from now on is held back until ReleaseAnswers or the stub's end.
  void HoldAnswers();
  void ReleaseAnswers();

  // The requests received so far, at any path.
  std::vector<ReceivedRequest> Requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brendolax::crash::testing
