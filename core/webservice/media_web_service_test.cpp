#include "core/webservice/media_web_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "core/webservice/testing/web_service_fixture.h"

namespace brendolax::webservice {
namespace {

using api::testing::FakeReply;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::WebServiceFixture;

TEST(MediaWebServiceTest, EachServiceHasItsOwnPortAndToken) {
  WebServiceFixture a;
  WebServiceFixture b;
  const MediaWebService& one = a.Start();
  const MediaWebService& two = b.Start();
  EXPECT_THAT(one.BaseUrl(), StartsWith("http://127.0.0.1:"));
  EXPECT_NE(one.BaseUrl(), two.BaseUrl());
  EXPECT_EQ(one.Secret().size(), 30u);
  EXPECT_NE(one.Secret(), two.Secret());
  EXPECT_THAT(a.log.Text(), HasSubstr("Listening on " + one.BaseUrl()));
}

TEST(MediaWebServiceTest, RemoteMediaAddressesCarryTheToken) {
  WebServiceFixture f;
  const MediaWebService& web = f.Start();
  EXPECT_EQ(web.GetRemoteMediaUrl("77", "1920le"),
            web.BaseUrl() + "/api/v1/media/url?id=77&rep=1920le&token=" + web.Secret());
  EXPECT_THAT(f.log.Text(), HasSubstr("called GetRemoteMediaUrl"));
  EXPECT_THAT(f.log.Text(), Not(HasSubstr(web.Secret())));
}

TEST(MediaWebServiceTest, AfterStopNewConnectionsAreRefused) {
  WebServiceFixture f;
  MediaWebService& web = f.Start();
  httplib::Client client = f.Client();
  ASSERT_TRUE(client.Get("/"));
  ASSERT_TRUE(
      web.Stop(base::WithTimeout(base::Context::Background(), std::chrono::seconds(10)).ctx));
  EXPECT_TRUE(web.Stop(base::Context::Background()));  // again: nothing more to do
  httplib::Client after = f.Client();
  EXPECT_FALSE(after.Get("/"));
  EXPECT_THAT(f.log.Text(), Not(HasSubstr("level=ERROR")));
}

// A handler waiting on the service does not hold the shutdown: its fetch ends with it.
TEST(MediaWebServiceTest, StopEndsTheFetchOfAWaitingHandler) {
  WebServiceFixture f;
  f.InsertMedium(2, "78", 2);
  MediaWebService& web = f.Start();
  std::promise<void> arrived;
  f.service.SetHandler("GET", "/api/v1/hls/rep", [&](const api::testing::RecordedRequest&) {
    arrived.set_value();
    return FakeReply{200, "#EXTM3U\n", {}, "text/plain", std::chrono::seconds(60)};
  });
  auto answer = std::async(std::launch::async,
                           [&] { return f.Client().Get(f.WithToken("/api/v1/hls/rep?id=78")); });
  arrived.get_future().wait();

  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(
      web.Stop(base::WithTimeout(base::Context::Background(), std::chrono::seconds(10)).ctx));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  httplib::Result reply = answer.get();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 500);
  EXPECT_THAT(reply->body, HasSubstr("context canceled"));
}

TEST(MediaWebServiceTest, StopGivesUpAtItsDeadline) {
  WebServiceFixture f;
  MediaWebService& web = f.Start();
  std::promise<void> arrived;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // A handler that pays no attention to its context.
  f.thumbnails->SetAnswer(
      [&](const base::Context&, int64_t) -> base::Result<std::optional<std::string>> {
        arrived.set_value();
        released.wait();
        return std::optional<std::string>();
      });
  auto answer = std::async(std::launch::async,
                           [&] { return f.Client().Get(f.WithToken("/api/v1/face?id=1")); });
  arrived.get_future().wait();

  auto stopped =
      web.Stop(base::WithTimeout(base::Context::Background(), std::chrono::milliseconds(50)).ctx);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().Is(base::ErrDeadlineExceeded()));
  release.set_value();
  EXPECT_TRUE(web.Stop(base::Context::Background()));
  httplib::Result reply = answer.get();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 404);
}

}  // namespace
}  // namespace brendolax::webservice
