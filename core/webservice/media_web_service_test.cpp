#include "core/webservice/media_web_service.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/exec/unique_fd.h"
#include "core/webservice/loopback_server.h"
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

// A face request whose handler pays no attention to its context: it answers (404) only
// once released. Made once the request is inside the handler.
class StuckRequest {
 public:
  explicit StuckRequest(WebServiceFixture& f) {
    f.thumbnails->SetAnswer(
        [this, released = released_](const base::Context&,
                                     int64_t) -> base::Result<std::optional<std::string>> {
          arrived_.set_value();
          released.wait();
          return std::optional<std::string>();
        });
    answer_ = std::async(std::launch::async,
                         [&f] { return f.Client().Get(f.WithToken("/api/v1/face?id=1")); });
    arrived_.get_future().wait();
  }
  void Release() { release_.set_value(); }
  httplib::Result Answer() { return answer_.get(); }

 private:
  std::promise<void> arrived_;
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  std::future<httplib::Result> answer_;
};

TEST(MediaWebServiceTest, StopGivesUpAtItsDeadline) {
  WebServiceFixture f;
  MediaWebService& web = f.Start();
  StuckRequest stuck(f);

  auto stopped =
      web.Stop(base::WithTimeout(base::Context::Background(), std::chrono::milliseconds(50)).ctx);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().Is(base::ErrDeadlineExceeded()));
  stuck.Release();
  EXPECT_TRUE(web.Stop(base::Context::Background()));
  httplib::Result reply = stuck.Answer();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 404);
}

// A connection to the service opened by hand: what a player, or anything local, sends.
class RawConnection {
 public:
  explicit RawConnection(const std::string& base_url)
      : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port =
        htons(static_cast<uint16_t>(std::stoi(base_url.substr(base_url.rfind(':') + 1))));
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~RawConnection() { Close(); }
  RawConnection(RawConnection&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), connected_(other.connected_) {}

  bool Send(std::string_view bytes) {
    return connected_ && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                             static_cast<ssize_t>(bytes.size());
  }
  // Closes the sending side only: the answer can still be read.
  void EndSending() { ::shutdown(fd_, SHUT_WR); }
  // Whether anything (bytes, or the end of the connection) arrives within `wait`.
  bool ArrivesWithin(std::chrono::milliseconds wait) const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
  }
  // Everything the service sends until it closes the connection.
  std::string ReadToEnd() {
    std::string bytes;
    char chunk[4096];
    for (ssize_t n; (n = ::recv(fd_, chunk, sizeof(chunk), 0)) > 0;) bytes.append(chunk, n);
    return bytes;
  }
  void Close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_;
  bool connected_ = false;
};

// The fetch of a request belongs to its caller: a player that hangs up (a seek, a closed
// view) ends it, while the service goes on.
TEST(MediaWebServiceTest, ACallerThatHangsUpEndsItsRequestsFetch) {
  WebServiceFixture f;
  MediaWebService& web = f.Start();
  std::promise<void> arrived;
  std::promise<bool> ended;
  f.thumbnails->SetAnswer(
      [&](const base::Context& ctx, int64_t) -> base::Result<std::optional<std::string>> {
        arrived.set_value();
        // Bounded only so that a fetch nobody ends cannot hold the test for ever.
        ended.set_value(ctx.WaitFor(std::chrono::seconds(30)));
        return std::optional<std::string>();
      });
  RawConnection player(web.BaseUrl());
  ASSERT_TRUE(player.Send("GET " + f.WithToken("/api/v1/face?id=1") +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  arrived.get_future().wait();
  player.Close();
  EXPECT_TRUE(ended.get_future().get());
  EXPECT_THAT(f.log.Text(), Not(HasSubstr("level=ERROR")));

  f.thumbnails->SetAnswer(nullptr);
  auto after = f.Client().Get(f.WithToken("/api/v1/face?id=1"));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 404);
}

// A caller may shut down its sending side once its request is out: that is no hang-up,
// and the fetch under way goes on to give it its answer.
TEST(MediaWebServiceTest, ACallerThatEndsItsSendingSideWhileServedReadsItsAnswer) {
  const exec::UniqueFd diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!diag) GTEST_SKIP() << "this system has no socket diagnostics to tell a half-close apart";
  WebServiceFixture f;
  f.InsertMedium(2, "78", 2);
  MediaWebService& web = f.Start();
  std::promise<void> arrived;
  std::promise<void> release;
  f.service.SetHandler(
      "GET", "/api/v1/hls/rep",
      [&arrived, released = release.get_future().share()](const api::testing::RecordedRequest&) {
        arrived.set_value();
        released.wait_for(std::chrono::seconds(30));
        return FakeReply{200, "#EXTM3U\n#EXT-X-ENDLIST\n", {}, "text/plain"};
      });
  RawConnection caller(web.BaseUrl());
  ASSERT_TRUE(caller.Send("GET " + f.WithToken("/api/v1/hls/rep?id=78") +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  arrived.get_future().wait();
  caller.EndSending();
  // A fetch taken for hung up ends at once, and its 500 would be here long before this.
  EXPECT_FALSE(caller.ArrivesWithin(std::chrono::milliseconds(500)));
  release.set_value();
  const std::string answer = caller.ReadToEnd();
  EXPECT_THAT(answer, StartsWith("HTTP/1.1 200"));
  EXPECT_THAT(answer, HasSubstr("#EXTM3U\n"));
}

// Connections that send half a request and wait hold no handler: a player's request is
// answered while they wait out their read time-out.
TEST(MediaWebServiceTest, HalfSentRequestsDoNotKeepAPlayerWaiting) {
  WebServiceFixture f;
  MediaWebService& web = f.Start();
  std::vector<RawConnection> idle;
  for (int i = 0; i < 200; ++i) {
    idle.emplace_back(web.BaseUrl());
    ASSERT_TRUE(idle.back().Send("GET /api/v1/face?id=1&tok")) << i;
  }
  httplib::Client player = f.Client();
  // Far beyond an answer's time here, far below the read time-outs of the queue ahead.
  player.set_read_timeout(std::chrono::seconds(20));
  auto reply = player.Get(f.WithToken("/api/v1/face?id=1"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 404);
}

// A complete request is answered however its caller goes on: closing its sending side
// right after, or sending a body larger than a request's head may be.
TEST(MediaWebServiceTest, ACompleteRequestIsAnswered) {
  WebServiceFixture f;
  MediaWebService& web = f.Start();
  const std::string head = " " + f.WithToken("/api/v1/face?id=1") +
                           " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  const std::string body(kMaxRequestHead + 4096, 'x');
  const struct {
    std::string name;
    std::string request;
    bool end_sending;
  } cases[] = {
      {"sending ended", "GET" + head + "\r\n", true},
      {"large body",
       "POST" + head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, false},
  };
  for (const auto& c : cases) {
    RawConnection caller(web.BaseUrl());
    ASSERT_TRUE(caller.Send(c.request)) << c.name;
    if (c.end_sending) caller.EndSending();
    EXPECT_THAT(caller.ReadToEnd(), StartsWith("HTTP/1.1 404")) << c.name;
  }
}

// A handler that pays its cancellation no attention does not hold the service's owner for
// ever: destroying the service waits for it only up to its limit, and the handler still
// answers, with what it uses, when it ends.
TEST(MediaWebServiceTest, DestroyingTheServiceWaitsForAStuckHandlerOnlyUpToItsLimit) {
  WebServiceFixture f;
  f.Start(true, std::chrono::milliseconds(50));
  StuckRequest stuck(f);

  auto destroyed = std::async(std::launch::async, [&] { f.web.reset(); });
  const bool returned = destroyed.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  stuck.Release();
  destroyed.wait();
  EXPECT_TRUE(returned);
  EXPECT_THAT(f.log.Text(), HasSubstr("the local web service's handlers did not end"));
  httplib::Result reply = stuck.Answer();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 404);
}

}  // namespace
}  // namespace brendolax::webservice
