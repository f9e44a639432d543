// A stand-in for the service in tests: an HTTP server on 127.0.0.1 at a free port that
// answers every endpoint of the service client from scripted replies and records every
// request as it arrived (method, raw path and query, headers, body).
//
//   testing::FakeService service;
//   service.SetReply("POST", "/api/v1/account/login", {200, R"({"apiKey":"k"})"});
//   ApiClient client(service.BaseUrl(), "agent", logger);
//   ...
//   EXPECT_EQ(service.LastRequest()->Header("X-API-KEY"), "k");
//
// Without a script, each endpoint answers with its success status and a minimal body
// (an empty record, list or page); any other path answers 404. Replies are looked up
// by method and path (without the query): first the queued one-shot replies, then a
// handler, then the standing reply, then a handler of a prefix of the path.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/http_message.h"
#include "core/api/wire_codec.h"
#include "core/base/time.h"

namespace brendolax::api::testing {

struct RecordedRequest {
  std::string method;
  std::string path;   // as sent, percent-escapes kept
  std::string query;  // the text after "?", as sent; empty without one
  HttpHeaders headers;
  std::string body;
  int remote_port = 0;  // tells connections apart

  bool HasHeader(std::string_view name) const { return FindHeader(headers, name).has_value(); }
  // The header's value, or empty when it is absent.
  std::string Header(std::string_view name) const { return FindHeader(headers, name).value_or(""); }
  // The value of a query parameter, percent-decoded ("+" as a blank).
  std::optional<std::string> QueryValue(std::string_view name) const;
  // The request line's method and target as sent: "GET /api/v1/sync/media?cursor=&count=2".
  std::string Line() const;
};

struct FakeReply {
  int status = 200;
  std::string body;
  HttpHeaders headers;  // e.g. "Location" of a 302
  std::string content_type = "application/json";
  base::Duration delay{};  // waited before answering
  // The connection closes after the status line (and the delay), as when the service
  // fails midway: the client sees a transport error, not a status.
  bool drop_connection = false;
  // The connection goes silent after the status line for this long (or until the fake
  // stops), then closes: a host that stalls midway, which only a client's own limit ends.
  base::Duration stall{};
  // A large body sent from where it lies, without copies, in place of `body`.
  std::shared_ptr<const std::string> shared_body;
  // The body goes in chunks, without a Content-Length.
  bool chunked = false;
};

class FakeService {
 public:
  using Handler = std::function<FakeReply(const RecordedRequest&)>;

  // Listens at once, at `port` on 127.0.0.1 or at a free one when it is 0; stops (and
  // closes every connection) when destroyed.
  explicit FakeService(int port = 0);
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // "http://127.0.0.1:<port>", no trailing slash.
  std::string BaseUrl() const;
  int port() const;

  // The reply to every later request of this method and path.
  void SetReply(std::string_view method, std::string_view path, FakeReply reply);
  // A reply computed from each request.
  void SetHandler(std::string_view method, std::string_view path, Handler handler);
  // A reply computed from each request of this method whose path begins with `prefix`
  // and has no reply or handler of its own (object storage, where every path differs).
  void SetPrefixHandler(std::string_view method, std::string_view prefix, Handler handler);
  // One reply for the next request only; several are used in the order given.
  void EnqueueReply(std::string_view method, std::string_view path, FakeReply reply);

  std::vector<RecordedRequest> Requests() const;
  // Line() of every request so far, in the order they arrived.
  std::vector<std::string> RequestLines() const;
  std::optional<RecordedRequest> LastRequest() const;
  size_t RequestCount() const;
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The wire JSON of a record (or a list or page of them), for scripted replies.
template <class T>
std::string WireJson(const T& value) {
  wire::EncodeState state;
  return wire::Encode(value, state).dump();
}

// The standing replies the fake starts with: every endpoint's success status and a
// minimal body.
struct DefaultEndpoint {
  std::string_view method;
  std::string_view path;
  int status;
  std::string_view body;
};
const std::vector<DefaultEndpoint>& DefaultEndpoints();

}  // namespace brendolax::api::testing
