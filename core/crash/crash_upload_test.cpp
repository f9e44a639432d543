/*
 * Runs PostCrashReports against a real server on the loopback address and checks both what arrived
 * there and what the caller is told. The stub's behaviour is set before the call, since the call
 * blocks until the exchange is over, and its recorded requests are read afterwards. Message
 * prefixes tell a request that could not be built from a transfer that broke off and from an
 * unwelcome status.
 */
#include "core/crash/crash_upload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/crash/testing/endpoint_stub.h"

namespace brendolax::crash {
namespace {

using testing::EndpointStub;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Long enough that a stub which answers is never cut off, however slow the machine.
constexpr base::Duration kTimeLimit = std::chrono::seconds(60);
// For a stub that holds its answer: the attempt can only end at this limit.
constexpr base::Duration kShortLimit = std::chrono::milliseconds(200);
const std::string kBody = R"({"events":[]})";

TEST(CrashUploadTest, PostsTheBodyAsJsonWithNothingElse) {
  EndpointStub stub;
  ASSERT_TRUE(PostCrashReports(stub.Url(), kBody, kTimeLimit));
  const auto requests = stub.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/v1/crash");
  EXPECT_EQ(requests[0].body, kBody);
  const auto& headers = requests[0].headers;
  ASSERT_EQ(headers.count("Content-Type"), 1u);
  EXPECT_EQ(headers.find("Content-Type")->second, "application/json");
  // Curl adds Accept by itself unless told otherwise, so its absence shows that the header line
  // without a value works.
  for (const char* absent : {"Authorization", "Cookie", "Expect", "Accept"}) {
    EXPECT_EQ(headers.count(absent), 0u) << absent;
  }
}

TEST(CrashUploadTest, StatusesOutside2xxFail) {
  // 300 is the first status above the accepted range; with no redirect target set, it arrives as a
  // plain status.
  for (const int status : {500, 404, 401, 300}) {
    EndpointStub stub;
    stub.AnswerWith(status);
    const auto sent = PostCrashReports(stub.Url(), kBody, kTimeLimit);
    ASSERT_FALSE(sent) << status;
    EXPECT_EQ(sent.error().Message(),
              "POST " + stub.Url() + " backend returned status " + std::to_string(status));
  }
  // The stub's default is 204, so 201 shows that other 2xx answers pass too.
  EndpointStub created;
  created.AnswerWith(201);
  EXPECT_TRUE(PostCrashReports(created.Url(), kBody, kTimeLimit));
}

TEST(CrashUploadTest, RedirectIsNotFollowed) {
  EndpointStub stub;
  // The target is on the same stub, which records any path, so a followed redirect would show up
  // as a second request.
  stub.RedirectTo("/elsewhere");
  const auto sent = PostCrashReports(stub.Url(), kBody, kTimeLimit);
  ASSERT_FALSE(sent);
  EXPECT_THAT(sent.error().Message(), HasSubstr("backend returned status 302"));
  EXPECT_EQ(stub.Requests().size(), 1u);
}

TEST(CrashUploadTest, SlowAnswerFailsAtTheTimeLimit) {
  EndpointStub stub;
  // The answer is held until the stub goes, after the call: returning shows the limit.
  stub.HoldAnswers();
  const auto sent = PostCrashReports(stub.Url(), kBody, kShortLimit);
  ASSERT_FALSE(sent);
  // No status ever arrives, so the failure is one of sending, not of a rejected answer.
  EXPECT_THAT(sent.error().Message(), StartsWith("sending crash reports failed: "));
}

TEST(CrashUploadTest, UntrustedCertificateIsRefused) {
  EndpointStub stub(EndpointStub::Transport::kSelfSignedTls);
  const auto sent = PostCrashReports(stub.Url(), kBody, kTimeLimit);
  ASSERT_FALSE(sent);
  EXPECT_THAT(sent.error().Message(), StartsWith("sending crash reports failed: "));
  EXPECT_THAT(sent.error().Message(), HasSubstr("certificate"));
  // The handshake fails before any HTTP data is sent, so the events did not leave the client.
  EXPECT_TRUE(stub.Requests().empty());
}

TEST(CrashUploadTest, MalformedAddressFailsBeforeSending) {
  // The bracket around the IPv6 host is not closed, so parsing fails and no server is needed.
  const auto sent = PostCrashReports("http://[::1", kBody, kTimeLimit);
  ASSERT_FALSE(sent);
  EXPECT_THAT(sent.error().Message(), StartsWith("creating request failed: "));
}

}  // namespace
}  // namespace brendolax::crash
