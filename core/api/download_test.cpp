/*
 * Checks how a file is downloaded from the service: which redirect targets are accepted, how many
 * hops are taken, where the API key goes, which replies count as a complete body, and how an
 * encrypted representation is opened. The address rule is tested on its own first, then through
 * exchanges with local servers. The fixture's fake service records its requests, so tests compare
 * those as well as the outcome; a second server sends raw replies where the framing matters.
 */
#include "core/api/download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/api/testing/canned_server.h"
#include "core/api/testing/fake_service.h"
#include "core/api/testing/stateful_fake.h"
#include "core/base/testing/log_capture.h"
#include "core/crypto/seal.h"

namespace brendolax::api {
namespace {

using testing::CannedServer;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeReply;
using testing::FakeService;
using ::testing::HasSubstr;

TEST(RedirectTargetTest, OnlyHttpsOrPlainHttpWithinThisMachineIsFollowed) {
  struct Case {
    std::string_view from;
    std::string_view location;
    std::string_view target;  // empty: refused
  };
  const Case cases[] = {
      {"https://svc.example/a", "https://store.example/b?sig=1", "https://store.example/b?sig=1"},
      {"https://svc.example/a", "//store.example/b", "https://store.example/b"},
      {"http://localhost:8383/a", "https://store.example/b", "https://store.example/b"},
      {"http://localhost:8383/a", "http://127.0.0.1:9000/b", "http://127.0.0.1:9000/b"},
      {"http://[::1]:9/a", "http://[::1]:9/b", "http://[::1]:9/b"},
      // A relative Location is read against the address asked for.
      {"https://svc.example/api/v1/media/url?id=1", "/storage/1", "https://svc.example/storage/1"},
      {"https://svc.example/api/v1/media/url?id=1", "../blob/1?sig=x",
       "https://svc.example/api/v1/blob/1?sig=x"},
      {"http://127.0.0.1:8383/api/v1/url", "file?id=1", "http://127.0.0.1:8383/api/v1/file?id=1"},
      {"https://svc.example/a", "http://store.example/b", ""},
      {"https://localhost/a", "http://localhost/b", ""},
      {"http://localhost:8383/a", "http://minio:9000/b", ""},
      {"http://localhost:8383/a", "//minio:9000/b", ""},
      {"http://svc.example/a", "http://store.example/b", ""},
      {"http://127.example/a", "http://127.0.0.1/b", ""},
      {"http://localhost/a", "ftp://localhost/b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + std::string(c.location));
    const auto target = RedirectTarget(c.from, c.location);
    EXPECT_EQ(target.value_or(""), c.target);
  }
  // The message names the refused address but masks the query value, since a storage address can
  // carry a signature there.
  EXPECT_EQ(
      RedirectTarget("https://svc.example/a", "http://store.example/b?key=1").error().Message(),
      "refusing redirect to http://store.example/b?key=redacted: not https");
}

class DownloadTest : public ::testing::Test {
 protected:
  // The key is set before a test borrows the HTTP client, so downloads from the service's own
  // origin carry it.
  DownloadTest() { client_.SetApiKey("secret-key"); }

  base::Result<crypto::Bytes> Download(const std::string& address) {
    return DownloadFile(ctx_, client_.GetHttpClient(), address);
  }

  base::Context ctx_ = base::Context::Background();
  // Declaration order matters: client_ is initialised from service_ and log_, so both must stand
  // above it, and they outlive it because members are destroyed in reverse.
  FakeService service_;
  base::LogCapture log_;
  ApiClient client_{service_.BaseUrl(), "agent", log_.logger()};
};

TEST_F(DownloadTest, OneRedirectIsFollowedWhereTheRuleAllows) {
  // The same fake at the same port under another host name, so it still answers while the origin
  // differs.
  const std::string other_name = "http://localhost:" + std::to_string(service_.port());
  const std::string asked = service_.BaseUrl() + "/api/v1/media/url?id=7";
  const FakeReply stored{200, "stored"};
  struct Case {
    std::string name;
    FakeReply first;
    FakeReply storage;   // at /storage/7
    std::string result;  // the body, or the error
    std::vector<std::string> lines;
  };
  const auto found = [](std::string location) {
    return FakeReply{302, "", {{"Location", location}}};
  };
  // A relative Location drops the last path segment before going up: ../../storage/7 against
  // /api/v1/media/url starts at /api/v1/media/, climbs to /api/ and gives /api/storage/7. In the
  // second-redirect row the storage answers with a 302 itself, which is reported as a bad status,
  // so /storage/8 is not requested. Errors name the address first asked for, even when the storage
  // caused them.
  const Case cases[] = {
      {"relative Location",
       found("../../storage/7?sig=1"),
       stored,
       "stored",
       {"GET /api/v1/media/url?id=7", "GET /api/storage/7?sig=1"}},
      {"path Location",
       found("/storage/7?sig=1"),
       stored,
       "stored",
       {"GET /api/v1/media/url?id=7", "GET /storage/7?sig=1"}},
      {"another loopback name",
       found(other_name + "/storage/7"),
       stored,
       "stored",
       {"GET /api/v1/media/url?id=7", "GET /storage/7"}},
      {"no redirect", stored, {}, "stored", {"GET /api/v1/media/url?id=7"}},
      {"a second redirect",
       found("/storage/7"),
       found("/storage/8"),
       "failed to download " + asked + ": bad status code: 302",
       {"GET /api/v1/media/url?id=7", "GET /storage/7"}},
      {"plain http elsewhere",
       found("http://storage.example/7"),
       stored,
       "failed to download " + asked + ": refusing redirect to http://storage.example/7: not https",
       {"GET /api/v1/media/url?id=7"}},
      {"no Location",
       FakeReply{302, ""},
       stored,
       "failed to download " + asked + ": redirect without a Location header",
       {"GET /api/v1/media/url?id=7"}},
      {"missing at the storage",
       found("/storage/7"),
       FakeReply{404, "not here"},
       "failed to download " + asked + ": bad status code: 404",
       {"GET /api/v1/media/url?id=7", "GET /storage/7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.SetReply("GET", "/api/v1/media/url", c.first);
    // The exact path gives the first reply, and this prefix stands for the storage at whatever
    // path the redirect led to. The handler refers to c, so it must not run once the row is gone.
    service_.SetPrefixHandler("GET", "/",
                              [&](const testing::RecordedRequest&) { return c.storage; });
    // Without this, the lines of earlier rows would be compared too.
    service_.ClearRequests();
    const auto body = Download(asked);
    EXPECT_EQ(body ? crypto::ToString(*body) : body.error().Message(), c.result);
    EXPECT_THAT(service_.RequestLines(), ElementsAreArray(c.lines));
  }
}

TEST_F(DownloadTest, TheKeyGoesToTheServicesOwnOriginOnly) {
  const std::string other_name = "http://localhost:" + std::to_string(service_.port());
  service_.SetReply("GET", "/a", FakeReply{302, "", {{"Location", "/b"}}});
  service_.SetReply("GET", "/c", FakeReply{302, "", {{"Location", other_name + "/b"}}});
  service_.SetReply("GET", "/b", FakeReply{200, "b"});
  ASSERT_TRUE(Download(service_.BaseUrl() + "/a"));
  ASSERT_TRUE(Download(service_.BaseUrl() + "/c"));
  // The order is /a, /b, /c, /b, so index 1 is the hop within the same origin and index 3 the hop
  // to the other name.
  const auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  // A path on the service is the service; the same server under another name is not.
  EXPECT_EQ(requests[1].Header("X-API-KEY"), "secret-key");
  EXPECT_FALSE(requests[3].HasHeader("X-API-KEY"));
  EXPECT_EQ(requests[3].Header("User-Agent"), "agent");
}

TEST_F(DownloadTest, ABodyInChunksIsReadWhole) {
  std::string body(300 << 10, '\0');  // several of the fake's pieces
  // The low byte of i * 7 runs through the 256 byte values, zero included, before it repeats, so a
  // reader that stopped at a zero byte would fail here.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  FakeReply chunked{200, body};
  chunked.chunked = true;
  service_.SetReply("GET", "/a", FakeReply{302, "", {{"Location", "/b"}}});
  service_.SetReply("GET", "/b", chunked);
  const auto downloaded = Download(service_.BaseUrl() + "/a");
  ASSERT_TRUE(downloaded) << downloaded.error().Message();
  EXPECT_TRUE(crypto::ToString(*downloaded) == body);
}

TEST_F(DownloadTest, OnlyAWhole200BodyIsTaken) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  // The replies are written out raw so that the framing can be broken: /cut promises 9 bytes and
  // sends 4, /chunks-cut lacks the final zero chunk, and /over declares 1073741825, one more than
  // the limit of 2^30, and is refused though just 4 bytes follow. /no-length is refused too,
  // because without a length or chunks a cut body could not be told from a whole one.
  const CannedServer server({
      {"/length", ok + "Content-Length: 4\r\n\r\ndata"},
      {"/empty", ok + "Content-Length: 0\r\n\r\n"},
      {"/chunks", ok + "Transfer-Encoding: chunked\r\n\r\n4\r\ndata\r\n3\r\nmor\r\n0\r\n\r\n"},
      {"/chunks-cut", ok + "Transfer-Encoding: chunked\r\n\r\n4\r\ndata\r\n"},
      {"/no-length", ok + "Connection: close\r\n\r\ndata"},
      {"/cut", ok + "Content-Length: 9\r\n\r\ndata"},
      {"/over", ok + "Content-Length: 1073741825\r\n\r\ndata"},
      {"/partial", "HTTP/1.1 206 Partial Content\r\nContent-Length: 4\r\n\r\ndata"},
  });
  struct Case {
    std::string path;
    std::string result;  // the body, or a part of the error
  };
  const Case cases[] = {
      {"/length", "data"},
      {"/empty", ""},
      {"/chunks", "datamor"},
      {"/chunks-cut", "GET \"" + server.BaseUrl() + "/chunks-cut\": "},
      {"/no-length", "failed to parse Content-Length header: missing header"},
      {"/cut", "GET \"" + server.BaseUrl() + "/cut\": "},
      {"/over", "a body of 1073741825 bytes is over the limit of 1073741824"},
      {"/partial", "bad status code: 206"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto body = Download(server.BaseUrl() + c.path);
    if (body) {
      EXPECT_EQ(crypto::ToString(*body), c.result);
    } else {
      EXPECT_THAT(body.error().Message(), HasSubstr(c.result));
    }
  }
}

TEST(DownloadMediaUrlTest, ARepresentationIsOpenedWithTheMediumKeyAndQueryValuesAreEscaped) {
  const crypto::Bytes key(32, 9);
  testing::StatefulFake fake;
  const crypto::Bytes sealed = crypto::Encrypt(crypto::ToBytes("web image"), key).value();
  fake.With([&](testing::FakeState& s) {
    s.media_files.Put(ID(4242), "1920le", "a b&c", crypto::ToString(sealed));
  });
  base::LogCapture log;
  ApiClient client(fake.BaseUrl(), "agent", log.logger());
  const base::Context ctx = base::Context::Background();
  EXPECT_EQ(crypto::ToString(
                DownloadMediaUrlChunk(ctx, client, ID(4242), "1920le", "a b&c", key).value()),
            "web image");
  // Escaped as a query value, the space becomes + and the & becomes %26; left bare, the & would
  // end the chunk value early and start another parameter.
  EXPECT_THAT(fake.service().RequestLines().front(), HasSubstr("&chunk=a+b%26c"));

  const auto wrong_key =
      DownloadMediaUrlChunk(ctx, client, ID(4242), "1920le", "a b&c", crypto::Bytes(32, 1));
  ASSERT_FALSE(wrong_key);
  EXPECT_THAT(wrong_key.error().Message(),
              HasSubstr("failed to decrypt " + fake.BaseUrl() +
                        "/api/v1/media/url?id=4242&rep=1920le&chunk=a+b%26c (size "));
  // Two requests for each call: the file is fetched before the key is tried, so the call with the
  // wrong key leaves the same pair as the good one.
  EXPECT_THAT(fake.service().RequestLines(),
              ElementsAre(HasSubstr("GET /api/v1/media/url"), HasSubstr("GET /storage/file"),
                          HasSubstr("GET /api/v1/media/url"), HasSubstr("GET /storage/file")));
}

}  // namespace
}  // namespace brendolax::api
