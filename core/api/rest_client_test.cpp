/*
 * Runs the client against fake services on the local machine and checks what goes over the wire,
 * which errors come back and who is told of them. Most tests set a canned reply, make a call
 * through ApiClient or the borrowed HttpClient, then inspect the result together with the requests
 * the service recorded. Calls through ApiClient turn an unexpected status into an error, while the
 * borrowed client hands any status back as a reply. Time-outs and cancellation are provoked with
 * delayed replies, and curl's error codes are classified from a table.
 */
#include "core/api/rest_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "core/api/account_records.h"
#include "core/api/api_client.h"
#include "core/api/curl_exchange.h"
#include "core/api/rest_client_error.h"
#include "core/api/rest_requests.h"
#include "core/api/testing/fake_service.h"
#include "core/api/testing/silent_listener.h"
#include "core/base/testing/log_capture.h"

namespace brendolax::api {
namespace {

using testing::FakeReply;
using testing::FakeService;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kAgent = "brendolax/cli (1.5.1) (core os: linux)";

// The counter is atomic so that it holds when several threads share one fixture.
class CountingObserver : public ApiClientObserver {
 public:
  void SessionInvalidated() override { ++calls; }
  std::atomic<int> calls{0};
};

// The order of the members matters: the client is built from the service's address and the log's
// logger, so both must be declared before it, and they outlive it on destruction.
struct Fixture {
  FakeService service;
  base::LogCapture log;
  ApiClient client{service.BaseUrl(), std::string(kAgent), log.logger()};
  std::shared_ptr<CountingObserver> observer = std::make_shared<CountingObserver>();
  base::Context ctx = base::Context::Background();

  Fixture() { client.SetObserver(observer); }
};

// Makes five calls while the key goes from unset to "key-1" and back, then compares the recorded
// requests with one row per call.
TEST(RestClientTest, EveryCallCarriesTheKeyAndUserAgentAndNoHeadersOfCurl) {
  Fixture f;
  ASSERT_TRUE(f.client.AccountInfo(f.ctx));
  f.client.SetApiKey("key-1");
  ASSERT_TRUE(f.client.Login(f.ctx, LoginRequest{"a@b.c", "token", ""}));
  ASSERT_TRUE(f.client.ServerInfo(f.ctx));
  ASSERT_TRUE(f.client.GetHLSRep(f.ctx, ID(7), "1920le"));
  f.client.SetApiKey(std::nullopt);
  ASSERT_TRUE(f.client.ResetAccount(f.ctx));

  const auto requests = f.service.Requests();
  ASSERT_EQ(requests.size(), 5u);
  struct Want {
    std::string_view api_key;
    bool json_content_type;
  };
  // The rows follow the order of the calls above: AccountInfo before a key is set, then Login,
  // ServerInfo and GetHLSRep with it, then ResetAccount after it is cleared. ServerInfo and
  // GetHLSRep are the two that send no JSON content type.
  const Want want[] = {{"", true}, {"key-1", true}, {"key-1", false}, {"key-1", false}, {"", true}};
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(requests[i].method + " " + requests[i].path);
    // Sent even while empty.
    EXPECT_TRUE(requests[i].HasHeader("X-API-KEY"));
    EXPECT_EQ(requests[i].Header("X-API-KEY"), want[i].api_key);
    EXPECT_EQ(requests[i].Header("User-Agent"), kAgent);
    EXPECT_EQ(requests[i].HasHeader("Content-Type"), want[i].json_content_type);
    if (want[i].json_content_type) {
      EXPECT_EQ(requests[i].Header("Content-Type"), "application/json");
    }
    // libcurl adds Accept to requests by default and Expect to large uploads; neither may show up
    // here.
    EXPECT_FALSE(requests[i].HasHeader("Expect"));
    EXPECT_FALSE(requests[i].HasHeader("Accept"));
    EXPECT_FALSE(requests[i].HasHeader("Cookie"));
  }
  // The empty second factor is still sent as a field rather than left out.
  EXPECT_EQ(requests[1].body, R"({"authToken":"token","email":"a@b.c","secondFactor":""})");
}

// libcurl labels a POST body as form data unless told otherwise, so the missing header shows that
// this default is switched off. The POST without a body must still state a length of 0.
TEST(RestClientTest, BorrowedRequestsCarryNoContentTypeOfTheirOwn) {
  Fixture f;
  ASSERT_TRUE(f.client.GetHttpClient().Do(
      f.ctx, HttpRequest{.method = "POST", .url = f.service.BaseUrl() + "/api/v1/crash"}));
  ASSERT_TRUE(f.client.GetHttpClient().Do(
      f.ctx, HttpRequest{.method = "PUT", .url = f.service.BaseUrl() + "/x", .body = "raw"}));
  const auto requests = f.service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].HasHeader("Content-Type"));
  EXPECT_EQ(requests[0].Header("Content-Length"), "0");
  EXPECT_FALSE(requests[1].HasHeader("Content-Type"));
  EXPECT_EQ(requests[1].body, "raw");
}

TEST(RestClientTest, LargeBodiesGoWithoutWaitingForContinue) {
  Fixture f;
  // 20000 items have to encode to more than 1 MiB, which takes about 53 bytes each. The size check
  // below keeps the test meaningful if the encoding ever gets shorter.
  std::vector<CollectionAddMediaRequestItem> items(20000, {ID(1), ID(2), Bytes(16, 7)});
  ASSERT_TRUE(f.client.AddToCollection(f.ctx, items));
  const auto request = f.service.LastRequest();
  EXPECT_GT(request->body.size(), size_t{1} << 20);
  EXPECT_FALSE(request->HasHeader("Expect"));
}

TEST(RestClientTest, RedirectIsNeverFollowed) {
  Fixture f;
  f.service.SetReply("GET", "/api/v1/account",
                     FakeReply{302, "", {{"Location", f.service.BaseUrl() + "/elsewhere"}}});
  auto account = f.client.AccountInfo(f.ctx);
  ASSERT_FALSE(account);
  const auto* status = account.error().As<RestClientError>();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->status_code, 302);
  // The Location points back at the same fake service, so a followed redirect would have been
  // counted as a second request.
  EXPECT_EQ(f.service.RequestCount(), 1u);

  // The borrowed client hands the 302 to its user, who follows it by hand.
  f.service.SetReply("GET", "/api/v1/media/url",
                     FakeReply{302, "", {{"Location", "https://storage.example/x"}}});
  // Unlike AccountInfo above, the borrowed client does not judge the status: the 302 is a
  // successful result with its headers intact.
  auto reply = f.client.GetHttpClient().Do(
      f.ctx, HttpRequest{.url = f.service.BaseUrl() + "/api/v1/media/url?id=1&rep=orig"});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 302);
  EXPECT_EQ(FindHeader(reply->headers, "location"), "https://storage.example/x");
  EXPECT_EQ(f.service.RequestCount(), 2u);
}

// A 401 at login means wrong credentials, not a lost session, so the observer hears nothing of it.
// On the other calls here the same status is reported as well as returned as an error.
TEST(RestClientTest, UnauthorizedInvalidatesTheSessionExceptAtLogin) {
  Fixture f;
  f.service.SetReply("POST", "/api/v1/account/login", FakeReply{401, "bad password"});
  f.service.SetReply("POST", "/api/v1/account/logout", FakeReply{401, ""});
  f.service.SetReply("GET", "/api/v1/sync/media", FakeReply{401, ""});

  auto login = f.client.Login(f.ctx, LoginRequest{"a@b.c", "t", ""});
  ASSERT_FALSE(login);
  EXPECT_EQ(login.error().As<RestClientError>()->status_code, 401);
  EXPECT_EQ(f.observer->calls, 0);

  EXPECT_FALSE(f.client.Logout(f.ctx));
  EXPECT_EQ(f.observer->calls, 1);
  // Every such reply is reported again.
  EXPECT_FALSE(f.client.SyncMedia(f.ctx, PageRequest{}));
  EXPECT_FALSE(f.client.SyncMedia(f.ctx, PageRequest{}));
  // One report from the logout and one from each of the two syncs: a session already reported as
  // invalid does not silence later reports.
  EXPECT_EQ(f.observer->calls, 3);
  EXPECT_THAT(f.log.Text(),
              HasSubstr("msg=\"got 401, invalidating session\" url=/api/v1/sync/media"));
}

// With no observer set the call fails just the same, but the log line about invalidating the
// session is not written.
TEST(RestClientTest, UnauthorizedWithoutObserverIsOnlyAnError) {
  FakeService service;
  base::LogCapture log;
  ApiClient client(service.BaseUrl(), "agent", log.logger());
  service.SetReply("GET", "/api/v1/account", FakeReply{401, ""});
  auto account = client.AccountInfo(base::Context::Background());
  ASSERT_FALSE(account);
  EXPECT_EQ(account.error().As<RestClientError>()->status_code, 401);
  EXPECT_THAT(log.Text(), Not(HasSubstr("got 401")));
}

TEST(RestClientTest, OtherHostsGetNoKeyAndTheir401SaysNothingOfTheSession) {
  Fixture f;
  FakeService storage;  // another port: another origin
  storage.SetReply("GET", "/blob", FakeReply{401, ""});
  f.client.SetApiKey("key-1");

  auto reply = f.client.GetHttpClient().Do(f.ctx, HttpRequest{.url = storage.BaseUrl() + "/blob"});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 401);
  EXPECT_EQ(f.observer->calls, 0);
  // The header is absent altogether here, whereas the service's own address gets it even when the
  // key is empty. The user agent is sent to both.
  EXPECT_FALSE(storage.LastRequest()->HasHeader("X-API-KEY"));
  EXPECT_EQ(storage.LastRequest()->Header("User-Agent"), kAgent);

  // The same client still reports the service's own 401 on a borrowed request.
  f.service.SetReply("GET", "/api/v1/media/url", FakeReply{401, ""});
  // The call succeeds although the status is 401, and the observer is still told: the report comes
  // from below the borrowed client, not from the status check of the REST calls.
  ASSERT_TRUE(f.client.GetHttpClient().Do(
      f.ctx, HttpRequest{.url = f.service.BaseUrl() + "/api/v1/media/url?id=1"}));
  EXPECT_EQ(f.service.LastRequest()->Header("X-API-KEY"), "key-1");
  EXPECT_EQ(f.observer->calls, 1);
}

// The logout request itself still needs the key, so the key may be dropped only after it has been
// sent. The 500 case shows that a failed logout drops it too.
TEST(RestClientTest, LogoutClearsTheKeyWhateverTheServiceAnswers) {
  for (int status : {204, 500}) {
    SCOPED_TRACE(status);
    Fixture f;
    f.service.SetReply("POST", "/api/v1/account/logout", FakeReply{status, ""});
    f.client.SetApiKey("key-1");
    EXPECT_EQ(f.client.Logout(f.ctx).has_value(), status == 204);
    EXPECT_EQ(f.service.LastRequest()->Header("X-API-KEY"), "key-1");
    // A further call is the way to see the cleared key, which goes out as an empty header.
    ASSERT_TRUE(f.client.AccountInfo(f.ctx));
    EXPECT_TRUE(f.service.LastRequest()->HasHeader("X-API-KEY"));
    EXPECT_EQ(f.service.LastRequest()->Header("X-API-KEY"), "");
  }
}

TEST(RestClientTest, UnexpectedStatusErrorHasTheServiceText) {
  Fixture f;
  // A 200 is an error here because the call expects a different status: the comparison is exact
  // and does not accept success codes in general.
  f.service.SetReply("PUT", "/api/v1/media/trash", FakeReply{200, R"({"ok":true})"});
  auto trashed = f.client.TrashMedias(f.ctx, TrashMediasRequest{{ID(1)}});
  ASSERT_FALSE(trashed);
  EXPECT_EQ(trashed.error().Message(), "unexpected status code from PUT " + f.service.BaseUrl() +
                                           "/api/v1/media/trash: 200, {\"ok\":true}");
  const auto* status = trashed.error().As<RestClientError>();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->method, "PUT");
  EXPECT_EQ(status->url, f.service.BaseUrl() + "/api/v1/media/trash");
  EXPECT_EQ(status->body, R"({"ok":true})");
}

TEST(RestClientTest, ReplyCapsAreSetPerCall) {
  FakeService service;
  // Without debug lines, which would copy the large reply once more.
  ApiClient client(service.BaseUrl(), "agent", base::LogCapture(base::kLevelInfo).logger());
  const auto ctx = base::Context::Background();
  // Opening a large share may take more than the usual cap.
  service.SetReply("GET", "/api/v1/share",
                   FakeReply{200, R"({"id":"5")" + std::string(kMaxReplyBodyBytes + 1, ' ') + "}"});
  // The reply is valid JSON padded with spaces to more than the usual cap, so it parses only if
  // this call is allowed the larger size.
  auto share = client.GetShare(ctx, ID(5), Bytes{1, 2});
  ASSERT_TRUE(share) << share.error().Message();
  EXPECT_EQ(share->id.Value(), 5);
  // Every other call keeps the usual cap, and its error names the call.
  service.SetReply("GET", "/api/v1/account",
                   FakeReply{200, std::string(kMaxReplyBodyBytes + 1, ' ')});
  // The padding is one byte over the cap, the smallest excess that must fail. The number in the
  // message is the cap itself, 64 * 1024 * 1024.
  auto large = client.AccountInfo(ctx);
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().Message(), "reply body of GET " + service.BaseUrl() +
                                         "/api/v1/account exceeds the limit of 67108864 bytes");

  // The fields not named keep their defaults, so this is a GET that expects 200; only the cap
  // differs from an ordinary call.
  RestCall small{"GET", "/api/v1/account"};
  small.max_reply_bytes = 1;
  auto account = client.rest().Exchange(ctx, small);
  ASSERT_FALSE(account);
  EXPECT_EQ(account.error().Message(), "reply body of GET " + service.BaseUrl() +
                                           "/api/v1/account exceeds the limit of 1 bytes");
}

// With a sink set, a 200 streams its bytes there and leaves the reply's body empty. Other statuses
// leave the sink untouched and keep their text in the body, so an error page never ends up in a
// downloaded file.
TEST(RestClientTest, OnlySuccessfulBodiesReachTheSink) {
  Fixture f;
  f.service.SetReply("GET", "/blob", FakeReply{200, "medium bytes"});
  f.service.SetReply("GET", "/moved", FakeReply{302, "<a href=x>moved</a>", {{"Location", "/x"}}});
  f.service.SetReply("GET", "/huge-error",
                     FakeReply{500, std::string(kMaxErrorBodyBytes * 3, 'e')});
  struct Case {
    std::string path;
    int status;
    std::string sunk;
    size_t error_text_size;
  };
  // The redirect's text is 19 characters long. The last row sends three times the error cap and
  // expects exactly the cap: a long error text is cut short and does not fail the call.
  const Case cases[] = {
      {"/blob", 200, "medium bytes", 0},
      {"/moved", 302, "", 19},
      {"/nowhere", 404, "", std::string_view(R"({"error":"not found"})").size()},
      {"/huge-error", 500, "", kMaxErrorBodyBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Fresh for each case, since the sink appends to it through a reference.
    std::string sunk;
    HttpRequest request{.url = f.service.BaseUrl() + c.path};
    request.body_sink = [&](std::string_view piece) -> base::Result<> {
      sunk += piece;
      return base::Ok();
    };
    auto reply = f.client.GetHttpClient().Do(f.ctx, std::move(request));
    ASSERT_TRUE(reply) << reply.error().Message();
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(sunk, c.sunk);
    EXPECT_EQ(reply->body.size(), c.error_text_size);
  }
}

// Both hooks write to one list, so its order shows which of them ran first.
TEST(RestClientTest, TheHeaderHookHearsTheReplyBeforeItsBodyAndCanStopIt) {
  Fixture f;
  f.service.SetReply("GET", "/blob", FakeReply{200, "medium bytes"});
  std::vector<std::string> heard;
  HttpRequest request{.url = f.service.BaseUrl() + "/blob"};
  request.on_headers = [&](int status, const HttpHeaders& headers) -> base::Result<> {
    heard.push_back(std::to_string(status) + " " + FindHeader(headers, "Content-Length").value());
    return base::Ok();
  };
  request.body_sink = [&](std::string_view piece) -> base::Result<> {
    heard.emplace_back(piece);
    return base::Ok();
  };
  // Passed without a move because the same request is sent again below with another header hook.
  ASSERT_TRUE(f.client.GetHttpClient().Do(f.ctx, request));
  // "200 12" is the status and the Content-Length; "medium bytes" has 12 characters.
  EXPECT_THAT(heard, ::testing::ElementsAre("200 12", "medium bytes"));

  heard.clear();
  // An error from the header hook becomes the error of the call, word for word, and the sink is
  // never reached, which leaves the list empty.
  request.on_headers = [](int, const HttpHeaders&) -> base::Result<> {
    return base::Error("not this one");
  };
  auto refused = f.client.GetHttpClient().Do(f.ctx, request);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "not this one");
  EXPECT_THAT(heard, ::testing::IsEmpty());
}

// A free port of the loopback whose digits hold "403", as the address of an error text
// may: nothing may be told from the text.
int FreePortWith403() {
  // A port counts as free when bind succeeds. The socket never listens and is closed at once, so a
  // later connection to the port is refused.
  for (int port : {4031, 14031, 24031, 34031, 40300, 40301, 40302, 40303, 44030, 54030}) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    ::close(fd);
    if (free) return port;
  }
  // Used when every candidate is taken; this port does not hold the digits.
  return 1;
}

// Goes through a refused connection, a time-out, a cancelled context and an oversized reply. Each
// must be recognisable from the detail's transport class, without reading the message.
TEST(RestClientTest, TransportFailuresCarryTheirClassAndNoStatus) {
  const std::string base = "http://127.0.0.1:" + std::to_string(FreePortWith403());
  ApiClient nowhere(base, "agent", base::DefaultLogger());
  auto account = nowhere.AccountInfo(base::Context::Background());
  ASSERT_FALSE(account);
  const std::string& text = account.error().Message();
  EXPECT_THAT(text, ::testing::StartsWith("GET \"" + base + "/api/v1/account\": "));
  EXPECT_THAT(text, HasSubstr("connection refused"));
  // curl's own "after 0 ms" is left out of the text all the same.
  EXPECT_THAT(text.substr(text.find("\": ")), Not(::testing::ContainsRegex("[0-9]")));
  const auto* refused = base::Errorf("failed to login: %w", account.error()).As<RestClientError>();
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->transport, TransportFailure::kConnectionRefused);
  EXPECT_EQ(refused->status_code, 0);
  EXPECT_EQ(refused->method, "GET");
  EXPECT_EQ(refused->url, base + "/api/v1/account");

  FakeService service;
  // The client waits 100 ms and the reply takes 400 ms, so the client's time-out is what ends the
  // call.
  ApiClient client(service.BaseUrl(), "agent", base::LogCapture(base::kLevelInfo).logger(),
                   std::chrono::milliseconds(100));
  service.SetReply("GET", "/api/v1/account",
                   FakeReply{200, "{}", {}, "application/json", std::chrono::milliseconds(400)});
  auto slow = client.AccountInfo(base::Context::Background());
  ASSERT_FALSE(slow);
  EXPECT_TRUE(slow.error().Is(base::ErrDeadlineExceeded()));
  ASSERT_NE(slow.error().As<RestClientError>(), nullptr);
  EXPECT_EQ(slow.error().As<RestClientError>()->transport, TransportFailure::kTimedOut);

  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  // Cancelled before the call starts, so the class must be kCancelled although the slow reply is
  // still in place.
  cancel();
  auto cancelled = client.AccountInfo(ctx);
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().Is(base::ErrCanceled()));
  ASSERT_NE(cancelled.error().As<RestClientError>(), nullptr);
  EXPECT_EQ(cancelled.error().As<RestClientError>()->transport, TransportFailure::kCancelled);

  service.SetReply("GET", "/api/v1/account", FakeReply{200, std::string(100, ' ')});
  // Uses the default time-out instead of 100 ms, so that only the size limit can end the call.
  ApiClient patient(service.BaseUrl(), "agent", base::LogCapture(base::kLevelInfo).logger());
  RestCall small{"GET", "/api/v1/account"};
  small.max_reply_bytes = 1;
  auto large = patient.rest().Exchange(base::Context::Background(), small);
  ASSERT_FALSE(large);
  ASSERT_NE(large.error().As<RestClientError>(), nullptr);
  EXPECT_EQ(large.error().As<RestClientError>()->transport, TransportFailure::kReplyTooLarge);
  // The one failure here with a status: the service had already answered 200 when the body passed
  // its limit. Answered() is still false for it, so the transport class has to be looked at before
  // the status.
  EXPECT_EQ(large.error().As<RestClientError>()->status_code, 200);
}

// The reasons a connection fails that the program tells apart (an offline machine among
// them), which a test on the loopback cannot bring about.
TEST(RestClientTest, CurlFailuresAreClassedByCodeAndTheSystemsReason) {
  // The curl code alone is not enough: CURLE_COULDNT_CONNECT falls into four classes depending on
  // errno. ETIMEDOUT while connecting is kConnectFailed, because kTimedOut is kept for the call's
  // own time-out. ENETUNREACH wins even on a send error, which would otherwise count as a lost
  // connection.
  const struct {
    int code;
    // A long because that is the type in which libcurl reports the system's errno.
    long os_errno;
    TransportFailure failure;
  } cases[] = {
      {CURLE_COULDNT_CONNECT, ECONNREFUSED, TransportFailure::kConnectionRefused},
      {CURLE_COULDNT_CONNECT, EHOSTUNREACH, TransportFailure::kNoRouteToHost},
      {CURLE_COULDNT_CONNECT, ENETUNREACH, TransportFailure::kNetworkUnreachable},
      {CURLE_COULDNT_CONNECT, ETIMEDOUT, TransportFailure::kConnectFailed},
      {CURLE_COULDNT_RESOLVE_HOST, 0, TransportFailure::kHostNotFound},
      {CURLE_SEND_ERROR, ENETUNREACH, TransportFailure::kNetworkUnreachable},
      {CURLE_RECV_ERROR, ECONNRESET, TransportFailure::kConnectionLost},
      {CURLE_GOT_NOTHING, 0, TransportFailure::kConnectionLost},
      {CURLE_PEER_FAILED_VERIFICATION, 0, TransportFailure::kTls},
      {CURLE_SSL_CONNECT_ERROR, 0, TransportFailure::kTls},
      {CURLE_UNSUPPORTED_PROTOCOL, 0, TransportFailure::kOther},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyCurlFailure(c.code, c.os_errno), c.failure) << c.code << " " << c.os_errno;
  }
}

// Callers add context with %w; the detail must still be found through it, since a 403 at login is
// told apart by its status.
TEST(RestClientTest, TheStatusStaysReachableThroughWrapping) {
  Fixture f;
  f.service.SetReply("POST", "/api/v1/account/login", FakeReply{403, "second factor required"});
  auto login = f.client.Login(f.ctx, LoginRequest{"a@b.c", "t", ""});
  ASSERT_FALSE(login);
  const base::Error wrapped = base::Errorf("failed to login: %w", login.error());
  const auto* status = wrapped.As<RestClientError>();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->status_code, 403);
}

TEST(RestClientTest, CallsAreCutAtTheirTimeOutButTheConfirmationWaitsLonger) {
  FakeService service;
  // The client's own time-out, shortened for the test; the confirmation keeps 120 s.
  ApiClient client(service.BaseUrl(), "agent", base::DefaultLogger(),
                   std::chrono::milliseconds(100));
  // Both replies take 400 ms, four times the client's time-out: the first call must be cut, and
  // the second can succeed only with a longer limit of its own.
  service.SetReply("POST", "/api/v1/media",
                   FakeReply{200, "{}", {}, "application/json", std::chrono::milliseconds(400)});
  service.SetReply(
      "PUT", "/api/v1/media/confirm-upload",
      FakeReply{200, R"({"i":"9"})", {}, "application/json", std::chrono::milliseconds(400)});
  const auto ctx = base::Context::Background();

  auto created = client.CreatePhotoMediaRequest(ctx, CreateMediaRequest{});
  ASSERT_TRUE(created.error);
  EXPECT_TRUE(created.error->Is(base::ErrDeadlineExceeded()));
  // The status reads 200 even for this failed call, so error has to be checked first.
  EXPECT_EQ(created.status, 200);

  auto confirmed = client.ConfirmUpload(ctx, ID(9), {});
  EXPECT_FALSE(confirmed.error) << confirmed.error->Message();
  ASSERT_TRUE(confirmed.reply);
  EXPECT_EQ(confirmed.reply->default_fields.id.Value(), 9);
}

// What the runs hear to give up on a service that takes connections and never answers:
// an answer of any status, a call cut by its time-out, nothing of other failures.
TEST(RestClientTest, ListenersHearAnswersAndTimeOutsWhileTheyListen) {
  FakeService answering;
  testing::SilentListener silent;
  base::LogCapture log;
  ApiClient client(answering.BaseUrl(), "agent", log.logger(), std::chrono::milliseconds(200));
  // A 500 fails the call but still counts as an answer.
  answering.SetReply("GET", "/api/v1/account", {.status = 500});
  auto cancelled = base::WithCancel(base::Context::Background());
  cancelled.cancel();

  std::vector<CallOutcome> heard;
  {
    // The handle keeps the listener registered; when it goes out of scope at the end of the block,
    // the listening stops.
    const auto listening =
        client.rest().outcomes().Listen([&](CallOutcome outcome) { heard.push_back(outcome); });
    EXPECT_FALSE(client.AccountInfo({}));
    client.SetBaseUrl(silent.BaseUrl());
    EXPECT_FALSE(client.AccountInfo({}));
    // The context has already ended, so the call fails without running into its time-out and
    // nothing is heard.
    EXPECT_FALSE(client.AccountInfo(cancelled.ctx));
    client.SetBaseUrl("http://127.0.0.1:1");
    EXPECT_FALSE(client.AccountInfo({}));
  }
  // Runs into the time-out again, but after the block. A second kTimedOut in the list would mean
  // that the listener outlived its handle.
  client.SetBaseUrl(silent.BaseUrl());
  EXPECT_FALSE(client.AccountInfo({}));
  // Four calls were made while listening, and only the 500 and the time-out are heard; the
  // cancelled call and the failed connection add nothing.
  EXPECT_THAT(heard, ::testing::ElementsAre(CallOutcome::kAnswered, CallOutcome::kTimedOut));
}

TEST(RestClientTest, CancellingTheContextEndsTheCallAtOnce) {
  FakeService service;
  ApiClient client(service.BaseUrl(), "agent", base::DefaultLogger());
  service.SetReply("GET", "/api/v1/account",
                   FakeReply{200, "{}", {}, "application/json", std::chrono::seconds(10)});
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  // The init-capture gives the thread its own copy of cancel, which is a structured binding and
  // cannot be captured by [&] in C++17.
  std::thread canceller([&, cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel();
  });
  const auto started = std::chrono::steady_clock::now();
  auto account = client.AccountInfo(ctx);
  const auto took = std::chrono::steady_clock::now() - started;
  // Joined before the first ASSERT, which returns from the test on failure; destroying a thread
  // that is still joinable would terminate the program.
  canceller.join();
  ASSERT_FALSE(account);
  EXPECT_TRUE(account.error().Is(base::ErrCanceled()));
  EXPECT_THAT(account.error().Message(), HasSubstr("context canceled"));
  // Cancellation comes after 200 ms. The bound of 2 s leaves room for a slow machine yet stays far
  // below the reply's 10 s and the default time-out of 20 s.
  EXPECT_LT(took, std::chrono::seconds(2));
}

TEST(RestClientTest, AThreadReusesTheConnectionAnotherLeftIdle) {
  Fixture f;
  ASSERT_TRUE(f.client.AccountInfo(f.ctx));
  std::thread other([&] { ASSERT_TRUE(f.client.AccountInfo(f.ctx)); });
  // The second call starts only after the first has finished, so the connection is idle by then.
  // Equal remote ports show that the same connection was used.
  other.join();
  const auto requests = f.service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);

  // Many threads at once: each exchange in flight has a connection of its own.
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 10; ++j) EXPECT_TRUE(f.client.AccountInfo(f.ctx));
    });
  }
  for (auto& t : threads) t.join();
  // The two calls above plus 16 threads with 10 calls each make 162, so no request was lost or
  // sent twice.
  EXPECT_EQ(f.service.RequestCount(), 162u);
}

}  // namespace
}  // namespace brendolax::api
