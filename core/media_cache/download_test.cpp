/*
 * Table tests for the two download checks that need no network: which replies yield a body and
 * which redirect targets are let through. Replies are built by hand and passed straight to the
 * functions, so neither a client nor decryption takes part.
 */
#include "core/media_cache/download.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brendolax::media_cache {
namespace {

// Apart from "ok", each row breaks one condition, and error texts are compared whole, so a check
// that fires in the wrong place fails the test too. The 404 row has a matching length, which
// leaves the status as its only reason for refusal.
TEST(DownloadedBodyTest, OnlyAWholeOkBodyIsAMediumsBytes) {
  struct Case {
    const char* name;
    api::HttpResponse reply;
    std::string error;  // empty: the body is taken
  };
  const std::string a = "https://svc.example/api/v1/media/url?id=1&rep=250h";
  const std::vector<Case> cases = {
      {"ok", {200, {{"Content-Length", "4"}}, "data"}, ""},
      {"error page",
       {404, {{"Content-Length", "9"}}, "not found"},
       "failed to download " + a + ": bad status code: 404"},
      {"other success",
       {206, {{"Content-Length", "4"}}, "data"},
       "failed to download " + a + ": bad status code: 206"},
      {"no length", {200, {}, "data"}, "failed to parse Content-Length header: missing header"},
      {"length no number",
       {200, {{"Content-Length", "4x"}}, "data"},
       "failed to parse Content-Length header: invalid value \"4x\""},
      {"longer than declared",
       {200, {{"Content-Length", "2"}}, "data"},
       "failed to download " + a + ": body of 4 bytes for Content-Length 2"},
      {"cut short",
       {200, {{"Content-Length", "9"}}, "data"},
       "failed to download " + a + ": body of 4 bytes for Content-Length 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = DownloadedBody(a, c.reply);
    if (c.error.empty()) {
      ASSERT_TRUE(body) << body.error().Message();
      EXPECT_EQ(crypto::ToString(*body), "data");
    } else {
      ASSERT_FALSE(body);
      EXPECT_EQ(body.error().Message(), c.error);
    }
  }
}

// The rows vary scheme and host on both sides. An https service on localhost may not drop to http,
// and 127.example is refused because a name beginning with 127 is not a loopback address.
TEST(CheckRedirectTest, OnlyALocalPlainServiceMayRedirectToPlainHttp) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  for (const Case& c : {
           Case{"https://svc.example/a", "https://store.example/b", true},
           Case{"http://localhost:8383/a", "https://store.example/b", true},
           Case{"http://localhost:8383/a", "http://minio:9000/b", true},
           Case{"http://127.0.0.1:9/a", "http://127.0.0.1:9/b", true},
           Case{"http://[::1]:9/a", "http://[::1]:9/b", true},
           Case{"https://svc.example/a", "http://store.example/b", false},
           Case{"https://localhost/a", "http://localhost/b", false},
           Case{"http://svc.example/a", "http://store.example/b", false},
           Case{"http://127.example/a", "http://store.example/b", false},
           Case{"http://localhost/a", "ftp://localhost/b", false},
           Case{"http://localhost/a", "/relative", false},
       }) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(CheckRedirect(c.from, c.to).has_value(), c.allowed);
  }
  // The table sees only allowed or refused; this pins the wording of the refusal.
  EXPECT_EQ(
      CheckRedirect("https://svc.example/a", "http://store.example/b?sig=1").error().Message(),
      "refusing redirect to http://store.example/b?sig=1: not https");
}

}  // namespace
}  // namespace brendolax::media_cache
