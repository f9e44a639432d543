/*
 * Drives the handlers over real HTTP: a client calls the running web service, which fetches from a
 * fake remote service and stores in a cache folder on disk. A test sets the fake's reply, sends a
 * request with the token, then checks three things: the answer, the queries that reached the fake,
 * and the files left in the cache. Switching the connection to "offline" shows which answers need
 * no fetch. The fault and face tests build a fixture of their own, as they need a short time limit
 * or a provider's answers.
 */
#include "core/webservice/media_interceptor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/api/testing/canned_server.h"
#include "core/base/testing/temp_folder.h"
#include "core/webservice/testing/web_service_fixture.h"

namespace brendolax::webservice {
namespace {

using api::testing::FakeReply;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::WebServiceFixture;

using namespace std::string_view_literals;
// The sv suffix keeps the zero bytes, so the view is 21 bytes long; built from a plain pointer it
// would stop after 5, before the "WEBP" mark that content sniffing needs.
constexpr std::string_view kWebp = "RIFF\x10\0\0\0WEBPVP8 image"sv;

class MediaInterceptorTest : public ::testing::Test {
 protected:
  // Media 1, 2 and 3 of the local database are 77, 78 and 79 to the service: requests carry the
  // remote id, cache files the local one. The client comes last because the base address holds a
  // port that is known only after Start.
  MediaInterceptorTest() {
    f_.InsertMedium(1, "77", /*format=*/0);
    f_.InsertMedium(2, "78", /*format=*/2);
    f_.InsertMedium(3, "79", /*format=*/2);
    f_.Start();
    client_.emplace(f_.web->BaseUrl());
  }

  httplib::Result Get(std::string_view target) { return client_->Get(f_.WithToken(target)); }

  struct Answer {
    std::string target;
    int status;
    std::string body;
  };
  // A failed ASSERT_TRUE leaves only this helper: the remaining answers are skipped, but the
  // calling test goes on.
  void ExpectAnswers(const std::vector<Answer>& answers) {
    for (const Answer& a : answers) {
      SCOPED_TRACE(a.target);
      auto reply = Get(a.target);
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->status, a.status);
      EXPECT_EQ(reply->body, a.body);
    }
  }

  // The queries of the requests that reached the service at `path`.
  std::vector<std::string> ServiceQueries(std::string_view path) {
    std::vector<std::string> queries;
    for (const auto& r : f_.service.Requests()) {
      if (r.path == path) queries.push_back(r.query);
    }
    return queries;
  }

  WebServiceFixture f_;
  // Optional because it can't be built before the service has its address.
  std::optional<httplib::Client> client_;
};

TEST_F(MediaInterceptorTest, PlaylistsAreFetchedOnceAndRewrittenOnEveryAnswer) {
  // The segment of 6.5 seconds is longer than the declared target of 6, so the rewritten playlist
  // must declare 7.
  f_.service.SetReply("GET", "/api/v1/hls/rep",
                      FakeReply{200,
                                "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6.5,\n"
                                "/api/v1/media/url?id=77&rep=orig&chunk=0\n",
                                {},
                                "application/vnd.apple.mpegurl"});
  // The service's relative address becomes an absolute one with the token at its end, so that a
  // player following it passes the token check.
  const std::string rewritten =
      "#EXTM3U\n#EXT-X-TARGETDURATION:7\n#EXTINF:6.5,\n" + f_.web->BaseUrl() +
      "/api/v1/media/url?id=77&rep=orig&chunk=0&token=" + f_.web->Secret() + "\n";
  auto first = Get("/api/v1/hls/rep?id=77");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, rewritten);
  EXPECT_EQ(first->get_header_value("X-Cache-Hit"), "false");
  EXPECT_EQ(first->get_header_value("Content-Type"), "application/vnd.apple.mpegurl");
  // A medium of format 0 has its playlist as imported.
  EXPECT_THAT(ServiceQueries("/api/v1/hls/rep"), ::testing::ElementsAre("rep=orig&id=77"));
  // The cache keeps the service's text, not the rewritten one.
  EXPECT_EQ(f_.cf.ReadFile("playlist/000001.m3u8").substr(0, 7), "#EXTM3U");
  EXPECT_THAT(f_.cf.ReadFile("playlist/000001.m3u8"), HasSubstr("TARGETDURATION:6"));

  // Another representation of the same medium is the cached playlist.
  auto again = Get("/api/v1/hls/rep?id=77&rep=1920le");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, rewritten);
  EXPECT_EQ(again->get_header_value("X-Cache-Hit"), "true");

  // Medium 78 has format 2, so without a representation in the request the service is asked for
  // 1920le. The second request for 77 is missing from the list below because the cache answered
  // it.
  ASSERT_TRUE(Get("/api/v1/hls/rep?id=78"));
  EXPECT_THAT(ServiceQueries("/api/v1/hls/rep"),
              ::testing::ElementsAre("rep=orig&id=77", "rep=1920le&id=78"));
}

TEST_F(MediaInterceptorTest, RefusedPlaylistRequests) {
  // Only the last of the requests below gets as far as this reply; the others are refused before a
  // fetch. The service's 503 reaches the caller as a 500 that names it.
  f_.service.SetReply("GET", "/api/v1/hls/rep", FakeReply{503, "busy"});
  ExpectAnswers({
      {"/api/v1/hls/rep?id=5", 404, "media not found\n"},
      {"/api/v1/hls/rep?id=abc", 404, "media not found\n"},
      {"/api/v1/hls/rep?id=77&rep=1920le%26id%3D1", 400,
       "unknown representation \"1920le&id=1\"\n"},
      {"/api/v1/hls/rep?id=77&rep=thumb", 400, "unknown representation \"thumb\"\n"},
      {"/api/v1/hls/rep?id=77", 500, "received status 503 != 200\n"},
  });
  EXPECT_EQ(ServiceQueries("/api/v1/hls/rep").size(), 1u);
  // The failed fetch must leave no file, or later requests would be answered from it.
  EXPECT_FALSE(f_.cf.Exists("playlist/000001.m3u8"));

  f_.SetConnection("offline");
  auto offline = Get("/api/v1/hls/rep?id=78");
  ASSERT_TRUE(offline);
  EXPECT_EQ(offline->status, 500);
  EXPECT_EQ(offline->body, "offline and item not cached\n");
  // Still the one request from before: being offline stopped the second fetch before it was sent.
  EXPECT_EQ(ServiceQueries("/api/v1/hls/rep").size(), 1u);
}

TEST_F(MediaInterceptorTest, ChunksAreDecryptedCachedAndAnsweredFromTheCache) {
  // Echoes the chunk's name as it was received, sealed, so an answer of "chunk 3" shows both that
  // the body was decrypted and which name was sent.
  f_.service.SetHandler("GET", "/api/v1/media/url", [](const api::testing::RecordedRequest& r) {
    return FakeReply{200, WebServiceFixture::Seal("chunk " + r.QueryValue("chunk").value_or(""))};
  });
  auto first = Get("/api/v1/media/url?id=78&rep=1920le&chunk=3");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, "chunk 3");
  EXPECT_EQ(first->get_header_value("Content-Type"), "video/mp4");
  EXPECT_EQ(first->get_header_value("X-Cache-Hit"), "false");
  // Medium 2 padded to six digits and chunk 3 to four give 000002_0003; what is stored is the
  // decrypted text.
  EXPECT_EQ(f_.cf.ReadFile("chunk/000002_0003.m4s"), "chunk 3");

  // With the service out of reach, a right answer can only come from the cache.
  f_.SetConnection("offline");
  // The representation is not part of the chunk's key.
  auto cached = Get("/api/v1/media/url?id=78&rep=orig&chunk=3");
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->body, "chunk 3");
  EXPECT_EQ(cached->get_header_value("X-Cache-Hit"), "true");
  auto missing = Get("/api/v1/media/url?id=78&rep=1920le&chunk=4");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 500);
  EXPECT_EQ(missing->body, "offline and item not cached\n");
  // Chunk 0007 is not cached yet, so its fetch needs the connection back.
  f_.SetConnection("wifi");

  // The service is sent the chunk's name as the playlist gave it (uploads name chunks
  // "0000", "0001" …), and the cache keeps it under its number.
  auto padded = Get("/api/v1/media/url?id=78&rep=1920le&chunk=0007");
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->body, "chunk 0007");
  EXPECT_EQ(f_.cf.ReadFile("chunk/000002_0007.m4s"), "chunk 0007");
  EXPECT_THAT(ServiceQueries("/api/v1/media/url"),
              ::testing::ElementsAre("id=78&rep=1920le&chunk=3", "id=78&rep=1920le&chunk=0007"));
}

TEST_F(MediaInterceptorTest, RefusedChunkRequestsNeverReachTheService) {
  // The checks run in a fixed order: representation, medium, chunk number, then a missing
  // representation. The number must be digits alone: %2B3 decodes to "+3" and is refused for its
  // sign, and 3%26id%3D1 decodes to "3&id=1", which would add a second id to the service's query.
  // Twenty nines exceed even an unsigned 64-bit number, hence the separate range error. With no
  // representation at all, the first check lets the request through and the chunk handler refuses
  // it.
  ExpectAnswers({
      {"/api/v1/media/url?id=5&rep=1920le&chunk=1", 404, "No media found\n"},
      {"/api/v1/media/url?id=78&rep=1920le&chunk=abc", 400,
       "invalid mediaDataContent id abc: invalid syntax\n"},
      {"/api/v1/media/url?id=78&rep=1920le&chunk=%2B3", 400,
       "invalid mediaDataContent id +3: invalid syntax\n"},
      {"/api/v1/media/url?id=78&rep=1920le&chunk=3%26id%3D1", 400,
       "invalid mediaDataContent id 3&id=1: invalid syntax\n"},
      {"/api/v1/media/url?id=78&rep=1920le&chunk=99999999999999999999", 400,
       "invalid mediaDataContent id 99999999999999999999: value out of range\n"},
      {"/api/v1/media/url?id=78&rep=1920le%26id%3D1&chunk=3", 400,
       "unknown representation \"1920le&id=1\"\n"},
      {"/api/v1/media/url?id=78&rep=../1920le&chunk=3", 400,
       "unknown representation \"../1920le\"\n"},
      {"/api/v1/media/url?id=78&chunk=3", 400, "a chunk needs its representation\n"},
  });
  EXPECT_EQ(f_.service.RequestCount(), 0u);
  EXPECT_THAT(f_.cf.List("chunk"), IsEmpty());
}

TEST_F(MediaInterceptorTest, ImagesAreTheWebImageWhateverRepresentationIsAsked) {
  // Put in place by hand under the web image's name, so the request for 150sq below has to be
  // answered from 1920le without a fetch.
  f_.cf.WriteFile("1920le/000001.webp", kWebp);
  auto cached = Get("/api/v1/media/url?id=77&rep=150sq");
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->status, 200);
  EXPECT_EQ(cached->body, kWebp);
  EXPECT_EQ(cached->get_header_value("Content-Type"), "image/webp");
  EXPECT_EQ(cached->get_header_value("X-Cache-Hit"), "true");

  // "web" has no image signature, yet the answer is image/webp: a fetched image gets a fixed type,
  // while a cached one has its type read from its bytes.
  f_.service.SetReply("GET", "/api/v1/media/url", FakeReply{200, WebServiceFixture::Seal("web")});
  auto fetched = Get("/api/v1/media/url?id=78");
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->body, "web");
  EXPECT_EQ(fetched->get_header_value("Content-Type"), "image/webp");
  EXPECT_EQ(fetched->get_header_value("X-Cache-Hit"), "false");
  EXPECT_THAT(ServiceQueries("/api/v1/media/url"), ::testing::ElementsAre("id=78&rep=1920le"));
  EXPECT_EQ(f_.cf.ReadFile("1920le/000002.webp"), "web");

  auto unknown = Get("/api/v1/media/url?id=5");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(unknown->body, "No media found\n");
}

// What a caller gets when the service stalls or hangs up: an error, in time, and an
// empty cache.
TEST(MediaInterceptorFaultTest, AFailedFetchAnswersAnErrorAndStoresNothing) {
  // The limit of 300 milliseconds is far below the 30 seconds the reply is held back, and the
  // bound of 10 seconds lies between them: an answer under it shows that the fetch was cut off,
  // not waited out.
  WebServiceFixture f(std::chrono::milliseconds(300));
  f.InsertMedium(2, "78", 2);
  f.Start();
  httplib::Client client = f.Client();

  f.service.SetReply("GET", "/api/v1/media/url",
                     FakeReply{200,
                               WebServiceFixture::Seal("late"),
                               {},
                               "application/octet-stream",
                               std::chrono::seconds(30)});
  const auto start = std::chrono::steady_clock::now();
  auto stalled = client.Get(f.WithToken("/api/v1/media/url?id=78&rep=1920le&chunk=1"));
  ASSERT_TRUE(stalled);
  EXPECT_EQ(stalled->status, 500);
  EXPECT_THAT(stalled->body, HasSubstr("deadline exceeded"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  // A service that starts every reply and hangs up.
  const api::testing::CannedServer dropping(
      {}, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\npart");
  // The head promises 100000 bytes but only the 4 of "part" follow. Such a body must count as a
  // failure although its status is 200.
  f.api->SetBaseUrl(dropping.BaseUrl());
  // A chunk, an image and a playlist, since each is fetched and stored under a different kind of
  // key.
  for (const std::string target : {"/api/v1/media/url?id=78&rep=1920le&chunk=2",
                                   "/api/v1/media/url?id=78", "/api/v1/hls/rep?id=78"}) {
    SCOPED_TRACE(target);
    auto dropped = client.Get(f.WithToken(target));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->status, 500);
  }
  for (const std::string folder : {"chunk", "1920le", "playlist"}) {
    EXPECT_THAT(f.cf.List(folder), IsEmpty()) << folder;
  }
  // The cache's records are checked besides its folders, as a row without its file would also be a
  // trace of the failed fetch.
  EXPECT_THAT(f.cf.Rows(), IsEmpty());
}

// The provider names a file, and the handler must serve it only if it really lies in the cache
// folder. The provider is replaced for each case, so one running service covers them all.
TEST(MediaInterceptorFaceTest, FaceCropsComeOnlyFromTheCache) {
  WebServiceFixture f;
  f.Start();
  httplib::Client client = f.Client();
  base::testing::TempFolder outside;
  const std::string secret = outside.Write("secret.txt", "not a face");
  f.cf.WriteFile("face/000003.jpg", "jpeg bytes");
  const std::string crop = f.cf.dir() + "/face/000003.jpg";
  // The link's own path is inside the cache and only its target is outside, so comparing path
  // texts would not be enough to refuse it.
  std::filesystem::create_symlink(secret, f.cf.dir() + "/face/000004.jpg");

  struct Case {
    std::string name;
    // What the provider returns: a path, an empty optional when there is no crop (404), or an
    // error (500).
    base::Result<std::optional<std::string>> answer;
    int status;
    std::string body;
  };
  // Three cases lead out of the cache: a full path elsewhere, a path whose two ".." steps climb
  // from face/ past the cache folder to its parent, and the link. All three get the same message,
  // which does not reveal the path.
  const std::vector<Case> cases = {
      {"the crop", crop, 200, "jpeg bytes"},
      {"no crop", std::optional<std::string>(), 404, "face thumbnail not found\n"},
      {"provider failure", base::Error("face with id 3 not found"), 500,
       "face with id 3 not found\n"},
      {"outside the cache", secret, 500, "face thumbnail outside the cache\n"},
      {"climbing out",
       f.cf.dir() + "/face/../../" + std::filesystem::path(secret).filename().string(), 500,
       "face thumbnail outside the cache\n"},
      {"a link out of the cache", f.cf.dir() + "/face/000004.jpg", 500,
       "face thumbnail outside the cache\n"},
      {"unreadable", f.cf.dir() + "/face/000005.jpg", 500, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> asked;
    // The provider is called on one of the server's threads while the test reads the list on its
    // own, so both take the lock.
    std::mutex mu;
    f.thumbnails->SetAnswer([&](const base::Context&, int64_t id) {
      std::lock_guard lock(mu);
      asked.push_back(id);
      return c.answer;
    });
    auto reply = client.Get(f.WithToken("/api/v1/face?id=3"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status);
    // An empty body in the table means that only the status is checked, as for the file that can't
    // be read.
    if (!c.body.empty()) {
      EXPECT_EQ(reply->body, c.body);
    }
    if (c.status == 200) {
      EXPECT_EQ(reply->get_header_value("Content-Type"), "image/jpeg");
    }
    std::lock_guard lock(mu);
    // Exactly one call, with the id from the request, in the failing cases too: nothing is asked
    // twice.
    EXPECT_EQ(asked, std::vector<int64_t>{3});
  }
  // An id that does not parse is answered like a missing face, with 404 rather than 400.
  auto not_an_id = client.Get(f.WithToken("/api/v1/face?id=x3"));
  ASSERT_TRUE(not_an_id);
  EXPECT_EQ(not_an_id->status, 404);
}

}  // namespace
}  // namespace brendolax::webservice
