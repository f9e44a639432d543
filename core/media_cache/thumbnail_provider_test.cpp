/*
 * Runs the provider against a fake HTTP service, a cache and repository made for the test, and a
 * fake host that stands in for the rendering programs. Which source answered is read from the
 * content of the returned file, the requests the service recorded and the log text.
 * ThumbnailProviderTest wires the parts together and offers helpers to insert media and set
 * replies, and VideoRepresentationTest adds a playlist and a target file. The ChunkUrlsTest cases
 * call the playlist parser directly and need no fixture.
 */
#include "core/media_cache/thumbnail_provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/api/testing/fake_service.h"
#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/cache/key.h"
#include "core/cache/testing/cache_fixture.h"
#include "core/crypto/seal.h"
#include "core/media_cache/chunk_urls.h"
#include "core/platform/resize/testing/image_fixtures.h"
#include "core/platform/testing/fake_host.h"
#include "core/platform/testing/media_fixtures.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::media_cache {
namespace {

using api::testing::FakeReply;
using base::testing::ReadFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Insert stores this key in the row and Seal encrypts with it, so what the fake service sends
// decrypts to the text a test chose.
const crypto::Bytes kKey(32, 0x42);

// Gives `plain` in the encrypted form the service sends, ready to be used as a reply body.
std::string Seal(std::string_view plain) {
  return crypto::ToString(crypto::Encrypt(crypto::AsBytes(plain), kKey).value());
}

// Builds a provider whose surroundings a test can steer: replies through service_, cached files
// and rows through cf_, render failures through host_ and the connection through connection_. The
// test starts online, with no media in the library.
class ThumbnailProviderTest : public ::testing::Test {
 protected:
  ThumbnailProviderTest()
      : api_(std::make_shared<api::ApiClient>(service_.BaseUrl(), "agent",
                                              base::LogCapture().logger())),
        host_(std::make_shared<platform::testing::FakeHost>(cf_.dir())),
        media_(std::make_shared<platform::Provider>(cf_.cache(), host_, host_, log_.logger())) {
    api_->SetApiKey("secret-key");
    // The fixture owns the repository; the provider only borrows it here.
    std::shared_ptr<db::Repo> repo(&cf_.library().repo(), [](db::Repo*) {});
    provider_ = std::make_unique<ThumbnailCacheProvider>(
        cf_.cache(), repo, api_, media_, [this] { return connection_; }, log_.logger());
  }

  // A medium row with a local original (a small JPEG), a service id, or both.
  db::Medium Insert(int64_t id, bool local, std::optional<std::string> remote, int64_t type = 0) {
    db::Medium m;
    m.id = id;
    m.type = type;
    m.file_name = "pic" + std::to_string(id) + ".jpg";
    m.key = kKey;
    m.remote_id = std::move(remote);
    // The file is a real JPEG, not filler text, because the face tests decode it and cut from it.
    if (local) {
      m.local_reference = originals_.Join(m.file_name);
      EXPECT_TRUE(platform::testing::MakeJpeg(*m.local_reference, 100, 80));
    }
    api::MediaMetaData record;
    // The recorded size matches the 100 by 80 pixels of the JPEG above.
    record.width = 100;
    record.height = 80;
    m.meta_data = db::EncodeMetaData(record).value();
    cf_.library().library().Insert(m);
    return m;
  }

  // The reply is set for the path alone, so it answers whatever id and representation are asked
  // for. A test that cares about those looks at the query of the recorded request.
  void ServeMedia(std::string_view plain) {
    service_.SetReply("GET", "/api/v1/media/url", FakeReply{200, Seal(plain)});
  }
  // Counts requests to the media address alone; each comparison adds 0 or 1.
  size_t MediaRequests() {
    size_t n = 0;
    for (const auto& r : service_.Requests()) n += r.path == "/api/v1/media/url";
    return n;
  }

  // The order of these members matters. api_ reads the address of service_, and media_ takes cf_,
  // host_ and log_, while they are being constructed. provider_ comes after cf_, so it is
  // destroyed before the repository it borrows.
  api::testing::FakeService service_;
  cache::testing::CacheFixture cf_;
  base::testing::TempFolder originals_;
  base::LogCapture log_;
  std::shared_ptr<api::ApiClient> api_;
  std::shared_ptr<platform::testing::FakeHost> host_;
  std::shared_ptr<platform::Provider> media_;
  // The provider's callback reads this at each check, so a test goes offline by assigning to it.
  std::string connection_ = "wifi";
  std::unique_ptr<ThumbnailCacheProvider> provider_;
  base::Context ctx_;
};

// The cache file is written directly and medium 404 has no row. The first call is answered by the
// file alone. The second asks for another representation, misses the cache, finds no row and
// returns nothing without logging, which is why the log stays empty.
TEST_F(ThumbnailProviderTest, ACachedThumbnailNeedsNoRow) {
  cf_.WriteFile("250h/000404.webp", "cached");
  EXPECT_EQ(provider_->GetThumbnailPath(ctx_, 404, "250h"), cf_.dir() + "/250h/000404.webp");
  EXPECT_EQ(provider_->GetThumbnailPath(ctx_, 404, "150sq"), std::nullopt);
  EXPECT_EQ(log_.Text(), "");
}

// Medium 1 has both a local original and a remote id, so the connection alone decides the source.
// The offline half asks for 150sq because 250h is already cached by then and would be returned
// without any choice being made.
TEST_F(ThumbnailProviderTest, OnlineThumbnailsComeFromTheServiceAndOfflineFromTheOriginal) {
  const db::Medium m = Insert(1, true, "9001");
  ServeMedia("web image");
  const auto online = provider_->GetThumbnailPath(ctx_, 1, "250h");
  ASSERT_TRUE(online);
  EXPECT_EQ(ReadFile(*online), "web image");
  ASSERT_TRUE(service_.LastRequest());
  EXPECT_EQ(service_.LastRequest()->query, "id=9001&rep=250h");
  EXPECT_TRUE(host_->Calls().empty());
  ASSERT_EQ(cf_.Rows().size(), 1u);  // the download is recorded with its size
  // "web image" is 9 bytes long, so the recorded size is that of the decrypted content, not of the
  // sealed reply.
  EXPECT_EQ(cf_.Rows()[0].size, 9);

  connection_ = "offline";
  const auto offline = provider_->GetThumbnailPath(ctx_, 1, "150sq");
  ASSERT_TRUE(offline);
  // The fake host writes a description of the render instead of an image. A square from a 100 by
  // 80 original takes the shorter side, hence 80x80.
  EXPECT_EQ(ReadFile(*offline), "scale 80x80 of " + *m.local_reference);
  EXPECT_EQ(MediaRequests(), 1u);

  // The original is returned as the local file itself, not as a cached copy, whatever the
  // connection is. The request count therefore stays at 1.
  for (const std::string connection : {"wifi", "offline"}) {
    connection_ = connection;
    EXPECT_EQ(provider_->GetThumbnailPath(ctx_, 1, "orig"), m.local_reference);
  }
  EXPECT_EQ(MediaRequests(), 1u);
  EXPECT_THAT(log_.Text(), HasSubstr("component=cache"));
}

// Medium 2 has only a local file, so it is rendered although the connection is "wifi". Medium 3
// has only a remote id, so it cannot be had while offline.
TEST_F(ThumbnailProviderTest, MediaThatCannotBeFetched) {
  Insert(2, true, std::nullopt);
  const auto local = provider_->GetThumbnailPath(ctx_, 2, "250h");
  ASSERT_TRUE(local);
  EXPECT_EQ(ReadFile(*local), "scale 100x80 of " + originals_.Join("pic2.jpg"));

  // The failed render falls through to the check for a remote id, which logs its own warning.
  // Another representation is asked for because 250h was cached by the call above.
  host_->fail_runs = true;
  EXPECT_EQ(provider_->GetThumbnailPath(ctx_, 2, "150sq"), std::nullopt);
  EXPECT_THAT(log_.Text(), HasSubstr("cannot fetch media, remoteId = nil"));

  Insert(3, false, "9003");
  connection_ = "offline";
  EXPECT_EQ(provider_->GetThumbnailPath(ctx_, 3, "250h"), std::nullopt);
  EXPECT_THAT(log_.Text(), HasSubstr("cannot fetch media, we are offline"));
  // This covers the whole test: neither the missing remote id nor the offline state let a request
  // out.
  EXPECT_EQ(service_.RequestCount(), 0u);
}

// Six threads ask for one key that is not cached yet, so several of them may download and store
// it. A caller must still not see a file that is half written.
TEST_F(ThumbnailProviderTest, ConcurrentCallsForOneKeyAllGetTheWholeFile) {
  Insert(12, true, "9012");
  ServeMedia("shared image");
  std::vector<std::optional<std::string>> paths(6);
  {
    // The inner scope ends by destroying the jthreads, which joins them, so the paths are read
    // only after the last write. Each thread writes its own element of a vector that is not
    // resized.
    std::vector<std::jthread> callers;
    for (auto& path : paths)
      callers.emplace_back([&] { path = provider_->GetThumbnailPath(ctx_, 12, "250h"); });
  }
  for (const auto& path : paths) {
    ASSERT_TRUE(path);
    EXPECT_EQ(ReadFile(*path), "shared image");
  }
}

// An original lies in a folder named after the medium's id and keeps its own file name. Medium 4
// is found there without a reply being set on the service; medium 5 is downloaded and must land in
// the same layout.
TEST_F(ThumbnailProviderTest, OriginalsAreCachedUnderTheMediumsFileName) {
  Insert(4, false, "9004");
  cf_.WriteFile("orig/000004/pic4.jpg", "cached original");
  EXPECT_EQ(provider_->GetThumbnailPath(ctx_, 4, "orig"), cf_.dir() + "/orig/000004/pic4.jpg");

  Insert(5, false, "9005");
  ServeMedia("downloaded original");
  const auto path = provider_->GetThumbnailPath(ctx_, 5, "orig");
  EXPECT_EQ(path, cf_.dir() + "/orig/000005/pic5.jpg");
  EXPECT_EQ(ReadFile(path.value_or("")), "downloaded original");
}

// The first reply has status 200 but a body that does not decrypt, and the second has an error
// status. Both must give no path, no cache file and no row.
TEST_F(ThumbnailProviderTest, AFailedDownloadStoresNothing) {
  Insert(6, false, "9006");
  service_.SetReply("GET", "/api/v1/media/url",
                    FakeReply{200, "not sealed with this key, and long enough"});
  EXPECT_EQ(provider_->GetThumbnailPath(ctx_, 6, "250h"), std::nullopt);
  EXPECT_THAT(log_.Text(), HasSubstr("failed to decrypt " + service_.BaseUrl() +
                                     "/api/v1/media/url?id=9006&rep=250h (size 41): "));

  service_.SetReply("GET", "/api/v1/media/url", FakeReply{500, "oops"});
  EXPECT_EQ(provider_->GetThumbnailPath(ctx_, 6, "250h"), std::nullopt);
  EXPECT_THAT(log_.Text(), HasSubstr("bad status code: 500"));
  EXPECT_FALSE(cf_.Exists("250h/000006.webp"));
  EXPECT_TRUE(cf_.Rows().empty());
}

// The API key belongs to the service alone. The first request has to carry it, and the redirected
// one, which goes to another origin, must not.
TEST_F(ThumbnailProviderTest, ARedirectIsFollowedOnceWithoutTheKey) {
  Insert(7, false, "9007");
  // The same fake under another name: a storage host of another origin.
  const std::string storage = "http://localhost:" + std::to_string(service_.port()) + "/storage/7";
  service_.SetReply("GET", "/api/v1/media/url", FakeReply{302, "", {{"Location", storage}}});
  service_.SetReply("GET", "/storage/7", FakeReply{200, Seal("stored")});

  // The fake speaks plain http on this machine, as a local development service does.
  const auto path = provider_->GetThumbnailPath(ctx_, 7, "250h");
  ASSERT_TRUE(path);
  EXPECT_EQ(ReadFile(*path), "stored");
  const auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("X-API-KEY"), "secret-key");
  EXPECT_EQ(requests[1].path, "/storage/7");
  EXPECT_FALSE(requests[1].HasHeader("X-API-KEY"));

  // A second redirect is a bad status.
  service_.SetReply("GET", "/storage/7", FakeReply{302, "", {{"Location", storage}}});
  // Without this the next call would return the cached file and never meet the second redirect.
  std::filesystem::remove(cf_.dir() + "/250h/000007.webp");
  EXPECT_EQ(provider_->GetThumbnailPath(ctx_, 7, "250h"), std::nullopt);
  EXPECT_THAT(log_.Text(), HasSubstr("failed to download " + service_.BaseUrl() +
                                     "/api/v1/media/url?id=9007&rep=250h: bad status code: 302"));
}

// The box starts at 0.9 and is 0.2 wide, so widening by 0.05 on each side gives 0.85 to 1.15,
// which is cut off at the image's edge. The crop is then asked for again under another
// representation.
TEST_F(ThumbnailProviderTest, FaceThumbnailsAreCutClampedAndSharedByEveryRep) {
  ASSERT_TRUE(utils::InitVips());
  Insert(8, true, std::nullopt);
  db::FaceEmbedding face;
  face.id = 50;
  face.media_id = 8;
  // Cutting does not read the embedding; the values only fill the row.
  face.embedding.assign(128, 0.1f);
  face.min_x = 0.9;  // at the right edge: the widened box reaches outside the image
  face.min_y = 0.3;
  face.width = 0.2;
  face.height = 0.2;
  ASSERT_TRUE(cf_.library().repo().InsertFaceEmbeddingsBulk(ctx_, std::span(&face, 1), false));

  auto path = provider_->GetFaceThumbnailPath(ctx_, 50, "1920le");
  ASSERT_TRUE(path) << path.error().Message();
  ASSERT_TRUE(*path);
  EXPECT_EQ(**path, cf_.dir() + "/face/000050.jpg");
  const vips::VImage crop = vips::VImage::new_from_file(path->value().c_str());
  EXPECT_EQ(crop.width(), 15);  // 85 to the right edge at 100
  // Both axes are scaled by the longer side, 100 pixels. The widened box runs from 0.25 to 0.55,
  // rows 25 to 55, which is 30 and not the 24 that the height of 80 would give.
  EXPECT_EQ(crop.height(), 30);
  // The cache key holds only the face's id, so the crop made from "1920le" answers for "250h" as
  // well.
  EXPECT_EQ(provider_->GetFaceThumbnailPath(ctx_, 50, "250h").value(), *path);

  auto missing = provider_->GetFaceThumbnailPath(ctx_, 51, "1920le");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "face with id 51 not found");
}

// Face 70 belongs to a photo stored turned: the 6 given to Save is the EXIF orientation for an
// image to be shown a quarter turn clockwise. Face 71 belongs to an SVG under a .jpg name, which
// has to be refused by its content.
TEST_F(ThumbnailProviderTest, FacesAreCutFromTheUprightImageAndOnlyFromImages) {
  using platform::testing::MarkedPhoto;
  const db::Medium turned = Insert(9, true, std::nullopt);
  // Stored 100 × 80 with its red quarter top left; shown (and searched for faces) as
  // 80 × 100, the quarter top right.
  platform::testing::Save(MarkedPhoto(100, 80), *turned.local_reference, 6);
  const db::Medium drawing = Insert(10, true, std::nullopt);
  // Replaces the JPEG that Insert has just written under the same name.
  originals_.Write(drawing.file_name,
                   R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)");
  for (const auto& [id, media_id] : {std::pair{70, 9}, std::pair{71, 10}}) {
    db::FaceEmbedding face;
    face.id = id;
    face.media_id = media_id;
    face.embedding.assign(128, 0.1f);
    face.min_x = 0.55;  // within the upright red quarter (x 40 to 80, y 0 to 50)
    face.min_y = 0.1;
    face.width = 0.1;
    face.height = 0.2;
    face.representation = "orig";
    ASSERT_TRUE(cf_.library().repo().InsertFaceEmbeddingsBulk(ctx_, std::span(&face, 1), false));
  }

  auto path = provider_->GetFaceThumbnailPath(ctx_, 70, "orig");
  ASSERT_TRUE(path) << path.error().Message();
  const vips::VImage crop = vips::VImage::new_from_file(path->value().c_str());
  EXPECT_EQ(crop.width(), 15);
  EXPECT_EQ(crop.height(), 30);
  // The middle of the 15 by 30 crop. Scaled by the longer side, the widened box covers x 52.5 to
  // 67.5 and y 5 to 35, inside the red quarter of the upright image. In the image as stored that
  // quarter ends at x 50, so a cut made without turning would miss it.
  const std::vector<double> centre = crop.getpoint(7, 15);
  EXPECT_GT(centre[0], 200) << "red";
  EXPECT_LT(centre[2], 60) << "not blue";

  // An SVG named like a photo never reaches libvips's SVG loader.
  auto refused = provider_->GetFaceThumbnailPath(ctx_, 71, "orig");
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().Message(), HasSubstr("failed to decode image for face thumbnail: "));
}

// The face has a row but its medium does not. The cache is searched after the face's row is read
// and before the medium is looked up, so the same call fails at first and succeeds once the crop
// file exists.
TEST_F(ThumbnailProviderTest, ACachedFaceOutlivesItsMedium) {
  db::FaceEmbedding face;
  face.id = 60;
  face.media_id = 999;  // no such medium
  face.embedding.assign(128, 0.1f);
  ASSERT_TRUE(cf_.library().repo().InsertFaceEmbeddingsBulk(ctx_, std::span(&face, 1), false));
  auto uncached = provider_->GetFaceThumbnailPath(ctx_, 60, "1920le");
  ASSERT_FALSE(uncached);
  EXPECT_EQ(uncached.error().Message(), "cannot find media with id 999");
  cf_.WriteFile("face/000060.jpg", "crop");
  EXPECT_EQ(provider_->GetFaceThumbnailPath(ctx_, 60, "1920le").value(),
            cf_.dir() + "/face/000060.jpg");
}

// Adds a playlist reply and a target path for the calls that assemble a video. These take the
// medium as an argument and write to the target, so the cache plays no part. The target lies in
// originals_, a member of the base class and therefore ready when target_ is initialised.
class VideoRepresentationTest : public ThumbnailProviderTest {
 protected:
  void ServePlaylist(const std::string& playlist) {
    service_.SetReply("GET", "/api/v1/hls/rep",
                      FakeReply{200, playlist, {}, "application/vnd.apple.mpegurl"});
  }
  std::string target_ = originals_.Join("video.mp4");
};

// The playlist mixes tags, a blank line, a comment, a CRLF ending and an address with spaces
// around it; only the four addresses may remain. The init segment is named inside a tag and has to
// come first. Each segment is sealed separately and contains its own name, so the joined file
// shows the order.
TEST_F(VideoRepresentationTest, SegmentsAreAppendedInPlaylistOrder) {
  const db::Medium m = Insert(9, false, "9009", 1);
  ServePlaylist(
      "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-MAP:URI=\"/seg/init.mp4\"\n\n#EXTINF:2.0,\n/seg/1.m4s\r\n"
      "# a comment\n  /seg/2.m4s  \n#EXTINF:1.0,\n/seg/3.m4s\n#EXT-X-ENDLIST\n");
  for (const char* seg : {"init.mp4", "1.m4s", "2.m4s", "3.m4s"}) {
    service_.SetReply("GET", std::string("/seg/") + seg,
                      FakeReply{200, Seal(std::string("[") + seg + "]")});
  }
  ASSERT_TRUE(provider_->GetVideoRepresentationPath(ctx_, m, "1920le", target_));
  EXPECT_EQ(ReadFile(target_), "[init.mp4][1.m4s][2.m4s][3.m4s]");
  const auto requests = service_.Requests();
  EXPECT_EQ(requests[0].query, "rep=1920le&id=9009");
}

// The first run leaves "ABC" at the target. In the second the last segment fails after the first
// two were fetched and written aside, so a version that wrote straight to the target would lose
// the finished copy.
TEST_F(VideoRepresentationTest, AFailedAssemblyKeepsTheCompleteCopyAtItsTarget) {
  const db::Medium m = Insert(10, false, "9010", 1);
  ServePlaylist("/seg/a\n/seg/b\n/seg/c\n");
  service_.SetReply("GET", "/seg/a", FakeReply{200, Seal("A")});
  service_.SetReply("GET", "/seg/b", FakeReply{200, Seal("B")});
  service_.SetReply("GET", "/seg/c", FakeReply{200, Seal("C")});
  ASSERT_TRUE(provider_->GetVideoRepresentationPath(ctx_, m, "1920le", target_));
  service_.SetReply("GET", "/seg/c", FakeReply{404, "gone"});
  auto done = provider_->GetVideoRepresentationPath(ctx_, m, "1920le", target_);
  ASSERT_FALSE(done);
  EXPECT_THAT(done.error().Message(), HasSubstr("cannot download file: failed to download"));
  EXPECT_EQ(ReadFile(target_), "ABC");
  // The medium was inserted without a local original, so the target is the only file expected in
  // this folder. A leftover partial file would make the count 2.
  const std::filesystem::path folder = std::filesystem::path(target_).parent_path();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
      << "nothing written aside is left";
}

// Each playlist contains one address that does not stay on the service: a full URL, one without a
// scheme, a relative path, or a full URL inside a tag.
TEST_F(VideoRepresentationTest, HostileLinesFetchNothing) {
  const db::Medium m = Insert(11, false, "9011", 1);
  for (const char* line : {"https://elsewhere.example/seg", "//elsewhere.example/seg",
                           "seg/relative", "#EXT-X-MAP:URI=\"http://elsewhere.example/init\""}) {
    SCOPED_TRACE(line);
    service_.ClearRequests();
    // The acceptable address comes first on purpose. If segments were fetched while the list was
    // still being checked, /seg/ok would show up as a second request.
    ServePlaylist(std::string("/seg/ok\n") + line + "\n");
    auto done = provider_->GetVideoRepresentationPath(ctx_, m, "1920le", target_);
    ASSERT_FALSE(done);
    EXPECT_THAT(done.error().Message(), HasSubstr("cannot parse chunk urls: chunk address"));
    EXPECT_EQ(service_.RequestCount(), 1u);  // the playlist alone
  }
  // A copy of the medium without its remote id fails before the playlist is asked for.
  db::Medium local_only = m;
  local_only.remote_id.reset();
  EXPECT_EQ(
      provider_->GetVideoRepresentationPath(ctx_, local_only, "1920le", target_).error().Message(),
      "cannot find remote id: 11");
}

// A map tag without a URI gives no address, comments and blank lines are skipped, and spaces
// around an address are removed. A playlist that yields no address is an error, not an empty list,
// and so is a single line of 71,680 characters.
TEST(ChunkUrlsTest, ParsesTheAddressesOfAPlaylist) {
  EXPECT_THAT(
      ParseChunkUrls("#EXT-X-MAP:URI=\"/i\"\n#EXT-X-MAP:BYTERANGE=1\n/a\n\n#x\n /b \n").value(),
      ElementsAre("/i", "/a", "/b"));
  EXPECT_EQ(ParseChunkUrls("#EXTM3U\n\n# only comments\n").error().Message(),
            "no chunk URLs found");
  EXPECT_FALSE(ParseChunkUrls(std::string(70 * 1024, 'a')));
}

// Only a path that begins with one slash is joined to the base. "//x.example/a" would name another
// host, and "@x.example/a" put after the base would turn svc.example into user information and
// make x.example the host.
TEST(ChunkUrlsTest, AddressesStayOnTheService) {
  EXPECT_EQ(ChunkAddress("https://svc.example", "/seg/1").value(), "https://svc.example/seg/1");
  for (const char* path : {"https://x.example/a", "//x.example/a", "a/b", "", "@x.example/a"}) {
    EXPECT_FALSE(ChunkAddress("https://svc.example", path)) << path;
  }
}

}  // namespace
}  // namespace brendolax::media_cache
