#include "core/webservice/security_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/webservice/testing/web_service_fixture.h"

namespace brendolax::webservice {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::WebServiceFixture;

TEST(TokensMatchTest, OnlyTheWholeTokenMatches) {
  EXPECT_TRUE(TokensMatch("aB3", "aB3"));
  EXPECT_FALSE(TokensMatch("ab3", "aB3"));
  EXPECT_FALSE(TokensMatch("aB", "aB3"));
  EXPECT_FALSE(TokensMatch("aB3x", "aB3"));
  EXPECT_FALSE(TokensMatch("", "aB3"));
}

// Which requests get past the token check, whatever their path: the three routes answer
// 401 without the token, and any other path 404 before any token is looked at.
TEST(SecurityHandlerTest, NoRequestWithoutTheTokenReachesAHandler) {
  WebServiceFixture f;
  // The face handler's own answer tells that the request reached it.
  MediaWebService& web = f.Start(/*with_thumbnails=*/false);
  const std::string token = web.Secret();
  std::string upper = token;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(upper, token);  // 30 random letters and digits

  struct Case {
    std::string target;
    int status;
  };
  const std::vector<Case> cases = {
      {"/api/v1/media/url?id=77&rep=1920le", 401},
      {"/api/v1/media/url?id=77&token=", 401},
      {"/api/v1/media/url?id=77&token=" + upper, 401},
      {"/api/v1/media/url?id=77&token=" + token + "x", 401},
      {"/api/v1/media/url?id=77&token=" + token.substr(0, 29), 401},
      {"/api/v1/hls/rep?token=wrong&token=" + token, 401},  // the first value counts
      {"/api/v1/hls/rep?id=1", 401},
      {"/api/v1/face?id=3", 401},
      {"/api/v1/face?id=3&token=" + token, 500},
      {"/api/v1/face?token=" + token + "&token=wrong", 500},
      // The server decodes names: these carry the token as well, and must not log it.
      {"/api/v1/face?id=3&%74oken=" + token, 500},
      {"/api/v1/face?id=3&t%6Fk%65n=" + token, 500},
      {"/api/v1/face/?id=3&token=" + token, 404},
      {"/api/v1/faces?token=" + token, 404},
      {"/api/v1/face/../media/url?id=77&token=" + token, 404},
      {"/api/v1/media/url/../../../etc/passwd?token=" + token, 404},
      {"/api/v1/%2e%2e/%2e%2e/etc/passwd?token=" + token, 404},
      {"/api/v1/account?token=" + token, 404},
      {"/?token=" + token, 404},
  };
  httplib::Client client = f.Client();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto reply = client.Get(c.target);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status);
    if (c.status == 401) {
      EXPECT_EQ(reply->body, "Unauthorized\n");
      EXPECT_EQ(reply->get_header_value("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(reply->get_header_value("X-Content-Type-Options"), "nosniff");
    }
    if (c.status == 500) {
      EXPECT_EQ(reply->body, "thumbnail provider not available\n");
    }
  }

  // Every method reaches the routes, and none of them gets past the check.
  const std::string with = "/api/v1/face?token=" + token;
  const std::string without = "/api/v1/face?token=x";
  for (const auto& [name, send] :
       std::vector<std::pair<std::string, std::function<httplib::Result(const std::string&)>>>{
           {"HEAD", [&](const std::string& t) { return client.Head(t); }},
           {"POST", [&](const std::string& t) { return client.Post(t, "{}", "application/json"); }},
           {"PUT", [&](const std::string& t) { return client.Put(t, "x", "text/plain"); }},
           {"PATCH", [&](const std::string& t) { return client.Patch(t, "x", "text/plain"); }},
           {"DELETE", [&](const std::string& t) { return client.Delete(t); }},
           {"OPTIONS", [&](const std::string& t) { return client.Options(t); }},
       }) {
    SCOPED_TRACE(name);
    auto refused = send(without);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    auto served = send(with);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 500);
  }
  EXPECT_EQ(f.service.RequestCount(), 0u);
  // Log lines show the request without the token.
  EXPECT_THAT(f.log.Text(), Not(HasSubstr(token)));
  EXPECT_THAT(f.log.Text(), HasSubstr("url=\"/api/v1/face?id=3&token=\""));
}

}  // namespace
}  // namespace brendolax::webservice
