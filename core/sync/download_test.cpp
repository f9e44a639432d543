/*
 * Runs the downloads against a fake service in the same process and checks three things: the bytes
 * at the target, the files left beside it and the requests the fake received. The fixture seals
 * content with the same key it gives the medium, so a correct file also shows that the content was
 * opened. Failure tests put an older file at the target or expect none there, which shows that a
 * failed download changes nothing on disk. Request lists show how early a refusal happens and
 * where the account's key is sent.
 */
#include "core/sync/download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/api/testing/stateful_fake.h"
#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/crypto/seal.h"

namespace brendolax::sync {
namespace {

using api::testing::FakeState;
using base::testing::ReadFile;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const crypto::Bytes kKey(32, 9);
// The id on the service, kept apart from the local id 7 of the test media, so an error message
// shows which of the two it names.
constexpr int64_t kId = 4242;

// Keeps the actions and fractions reported directly to it, in order. Sub hands out a nil tracker,
// so progress sent through a child would not appear here.
class RecordingUpdater : public progress::Updater {
 public:
  void Error(const base::Error&) override {}
  void Finish() override {}
  double GetProgress() const override { return 0; }
  std::shared_ptr<Updater> Sub(double) override { return progress::NewNilTracker(); }
  void SetAction(std::string_view action) override { actions.emplace_back(action); }
  void SetProgress(double fraction) override { fractions.push_back(fraction); }

  std::vector<std::string> actions;
  std::vector<double> fractions;
};

class DownloadTest : public ::testing::Test {
 protected:
  DownloadTest() { client_.SetApiKey("secret-key"); }

  // `plain` sealed with the medium key, served as representation `rep` (and `chunk`).
  void Put(const std::string& rep, const std::string& plain, const std::string& chunk = "") {
    // Each call seals its content separately, which matches a video being opened segment by
    // segment.
    const crypto::Bytes sealed =
        crypto::Encrypt(crypto::Bytes(plain.begin(), plain.end()), kKey).value();
    fake_.With([&](FakeState& s) {
      s.media_files.Put(api::ID(kId), rep, chunk, std::string(sealed.begin(), sealed.end()));
    });
  }
  void Playlist(const std::string& text) {
    fake_.With([&](FakeState& s) { s.media_files.playlists[{kId, "orig"}] = text; });
  }
  db::Medium Medium(int64_t type, int64_t format = 0) {
    return db::Medium{
        .id = 7, .remote_id = std::to_string(kId), .key = kKey, .type = type, .format = format};
  }
  base::Result<std::string> Original(const db::Medium& medium) {
    return DownloadOriginalMedia(ctx_, medium, client_, target_, updater_);
  }
  std::vector<std::string> Requests() { return fake_.service().RequestLines(); }
  // What the folder of the target holds besides the target itself.
  std::vector<std::string> Leftovers() {
    // The temporary file is created in this same folder, so one that a failed download did not
    // remove would be listed here.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder_.path())) {
      if (e.path() != target_) names.push_back(e.path().filename());
    }
    return names;
  }

  base::Context ctx_ = base::Context::Background();
  // The order of these members matters: the client is built from the fake's address and the log,
  // and the target path from the folder, so each has to be declared after what it uses.
  api::testing::StatefulFake fake_;
  base::LogCapture log_;
  api::ApiClient client_{fake_.BaseUrl(), "agent", log_.logger()};
  base::testing::TempFolder folder_;
  std::string target_ = folder_.Join("out.jpg");
  RecordingUpdater updater_;
};

TEST_F(DownloadTest, APhotoFollowsOneRedirectAndReplacesTheTargetWithProgressOnTheWay) {
  const std::string photo(5000, 'p');
  Put("orig", photo);
  folder_.Write("out.jpg", "older file");
  ASSERT_EQ(Original(Medium(0)).value(), target_);
  EXPECT_EQ(ReadFile(target_), photo);
  EXPECT_THAT(Leftovers(), IsEmpty());
  EXPECT_EQ(updater_.actions, std::vector<std::string>{"download"});
  // Sealing adds a few bytes: nine steps of 512 end before the end of the body.
  ASSERT_EQ(updater_.fractions.size(), 9u);
  EXPECT_GT(updater_.fractions.front(), 0);
  // The ninth step ends at 9 x 512 = 4608 of a little over 5000 bytes, about 0.9; a tenth would
  // need 5120, more than the body has.
  EXPECT_LT(updater_.fractions.back(), 1);
  EXPECT_TRUE(std::is_sorted(updater_.fractions.begin(), updater_.fractions.end()));
  // The service answers the first request with a redirect, and the second fetches the body from
  // the storage path.
  EXPECT_THAT(Requests(),
              ::testing::ElementsAre(HasSubstr("GET /api/v1/media/url?id=4242&rep=orig"),
                                     HasSubstr("GET /storage/file?id=4242&rep=orig")));
}

TEST_F(DownloadTest, APhotoTheStorageSendsInChunksIsWrittenWhole) {
  const std::string photo(200 << 10, 'p');
  Put("orig", photo);
  fake_.With([](FakeState& s) { s.media_files.chunked = true; });
  ASSERT_EQ(Original(Medium(0)).value(), target_);
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of 204800 bytes.
  EXPECT_TRUE(ReadFile(target_) == photo);
}

TEST_F(DownloadTest, AnAnswerItCannotTrustFailsAndLeavesTheTargetAlone) {
  Put("orig", "photo");
  struct Case {
    std::string name;
    std::function<void(api::testing::MediaFiles&)> knob;
    std::string error;
  };
  // One redirect is normal, so the first case needs two: the second 302 is then reported as a bad
  // status.
  const Case cases[] = {
      {"two redirects", [](auto& f) { f.redirects = 2; }, "bad status code: 302"},
      {"plain http elsewhere", [](auto& f) { f.location_origin = "http://storage.example"; },
       "not https"},
      {"missing file", [](auto& f) { f.bodies.clear(); }, "bad status code: 404"},
  };
  for (const Case& c : cases) {
    // Written anew for each case, so the check below does not depend on what an earlier case left.
    folder_.Write("out.jpg", "older file");
    fake_.With([&](FakeState& s) { c.knob(s.media_files); });
    const auto downloaded = Original(Medium(0));
    ASSERT_FALSE(downloaded) << c.name;
    EXPECT_THAT(downloaded.error().Message(), HasSubstr(c.error)) << c.name;
    EXPECT_THAT(downloaded.error().Message(), HasSubstr("failed to download")) << c.name;
    EXPECT_EQ(ReadFile(target_), "older file") << c.name;
    EXPECT_THAT(Leftovers(), IsEmpty()) << c.name;
    // Clears the case's setting and, as this also drops the stored files, puts the photo back for
    // the next case.
    fake_.With([](FakeState& s) { s.media_files = {}; });
    Put("orig", "photo");
  }
}

TEST_F(DownloadTest, TheAccountsKeyGoesToTheServicesOwnOriginOnly) {
  Put("orig", "photo");
  // The same fake under another name: another origin to the client.
  fake_.With([&](FakeState& s) {
    s.media_files.location_origin = "http://localhost:" + std::to_string(fake_.service().port());
  });
  ASSERT_TRUE(Original(Medium(0)));
  const auto requests = fake_.service().Requests();
  ASSERT_EQ(requests.size(), 2u);
  // Only the first request goes to the origin the client was set up with. The redirected one
  // succeeds without the key, and over plain http, which the test above sees refused for another
  // host name.
  EXPECT_EQ(requests[0].Header("X-API-KEY"), "secret-key");
  EXPECT_FALSE(requests[1].HasHeader("X-API-KEY"));
  EXPECT_EQ(ReadFile(target_), "photo");
}

TEST_F(DownloadTest, AVideoIsJoinedFromItsSegmentsInPlaylistOrder) {
  Put("orig", "INIT", "init");
  Put("orig", "-one", "s1");
  Put("orig", "-two", "s2");
  // Mixes in what the parser has to pass over: tags, a blank line and the quotes around the map's
  // URI. The last segment has no newline after it.
  const std::string body =
      "#EXTM3U\n#EXT-X-VERSION:7\n"
      "#EXT-X-MAP:URI=\"/api/v1/media/url?id=4242&rep=orig&chunk=init\"\n"
      "#EXTINF:2.0,\n/api/v1/media/url?id=4242&rep=orig&chunk=s1\n\n"
      "#EXTINF:2.0,\n/api/v1/media/url?id=4242&rep=orig&chunk=s2";
  // The same playlist without and with a final newline has to give the same file; the second round
  // also replaces the file of the first.
  for (const std::string& playlist : {body, body + "\n"}) {
    Playlist(playlist);
    ASSERT_EQ(Original(Medium(1)).value(), target_);
    EXPECT_EQ(ReadFile(target_), "INIT-one-two");
  }
}

TEST_F(DownloadTest, AVideoWithAFailingOrForeignSegmentLeavesNoFileBehind) {
  Put("orig", "INIT", "init");
  Put("orig", "-one", "s1");
  const std::string start =
      "#EXT-X-MAP:URI=\"/api/v1/media/url?id=4242&rep=orig&chunk=init\"\n"
      "/api/v1/media/url?id=4242&rep=orig&chunk=s1\n";
  struct Case {
    std::string line;
    std::string error;
  };
  // The first case has a valid address and fails only when fetched, after two segments were
  // already appended, so it tests the removal of a partly written file. The other three fail on
  // the address alone, before a file is created.
  const Case cases[] = {
      {"/api/v1/media/url?id=4242&rep=orig&chunk=s3", "bad status code: 404"},
      {"https://elsewhere.example/x", "is not a path on the service"},
      {"//elsewhere.example/x", "is not a path on the service"},
      {"@elsewhere.example/x", "is not a path on the service"},
  };
  for (const Case& c : cases) {
    Playlist(start + c.line + "\n");
    // Leaves only the requests of the last case for the check after the loop.
    fake_.service().ClearRequests();
    const auto downloaded = Original(Medium(1));
    ASSERT_FALSE(downloaded) << c.line;
    EXPECT_THAT(downloaded.error().Message(), HasSubstr(c.error)) << c.line;
    EXPECT_FALSE(std::filesystem::exists(target_)) << c.line;
    EXPECT_THAT(Leftovers(), IsEmpty()) << c.line;
  }
  // The last playlist starts with two good segments, yet only the playlist itself was requested:
  // all its lines are checked before the first segment is fetched.
  EXPECT_THAT(Requests(), ::testing::ElementsAre(HasSubstr("GET /api/v1/hls/rep")));
}

TEST_F(DownloadTest, AMediumThatCannotBeDownloadedFailsBeforeAnyRequest) {
  folder_.Write("out.jpg", "older file");
  db::Medium never_uploaded = Medium(0);
  never_uploaded.remote_id.reset();
  db::Medium keyless = Medium(0);
  keyless.key.reset();
  struct Case {
    db::Medium medium;
    std::string error;
  };
  // The first two cases stop at the check of id and key. The third has both and gets as far as the
  // choice by type, which also comes before any request.
  const Case cases[] = {
      {never_uploaded, "media remoteId is required for download 7"},
      {keyless, "media key not found 7"},
      {Medium(5), "unsupported media type for download 7: 5"},
  };
  for (const Case& c : cases) {
    const auto downloaded = Original(c.medium);
    ASSERT_FALSE(downloaded) << c.error;
    EXPECT_EQ(downloaded.error().Message(), c.error);
  }
  EXPECT_EQ(ReadFile(target_), "older file");
  EXPECT_THAT(Requests(), IsEmpty());
}

TEST_F(DownloadTest, TheVideoOfALivePhotoComesOnlyFromALivePhoto) {
  Put("live_orig", "motion");
  ASSERT_EQ(DownloadLivePhotoVideoSidecar(ctx_, Medium(2, 0), client_, target_, updater_).value(),
            target_);
  EXPECT_EQ(ReadFile(target_), "motion");
  // Drops the requests of the successful download, so the empty list below speaks for the refused
  // one alone.
  fake_.service().ClearRequests();
  // Has the right type but format 1, so only the test of the format can refuse it.
  const auto motion_photo =
      DownloadLivePhotoVideoSidecar(ctx_, Medium(2, 1), client_, target_, updater_);
  ASSERT_FALSE(motion_photo);
  EXPECT_EQ(motion_photo.error().Message(), "media type 2 is not a live photo");
  EXPECT_THAT(Requests(), IsEmpty());
}

}  // namespace
}  // namespace brendolax::sync
