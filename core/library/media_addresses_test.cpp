/*
 * Exercises how a medium's id becomes an address or a file: picture and video addresses, files on
 * disk, stale host references and face crops. Each test builds its state in the fixture by adding
 * rows, storing cached representations and switching the host's connection, then asks the
 * addresses object and compares the answer, the log and the requests made. Order within a test
 * matters, because cached bytes, log text and counts build up as it runs. The helpers that compose
 * an address or strip its token are also called directly with literal text.
 */
#include "core/library/media_addresses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/testing/temp_folder.h"
#include "core/cache/key.h"
#include "core/library/testing/media_fixture.h"

namespace brendolax::library {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class MediaAddressesTest : public ::testing::Test {
 protected:
  // Stores `content` as the medium's cached representation; its path.
  std::string Cache(int64_t id, std::string_view rep, std::string_view content = "cached") {
    // The returned path comes from the same key as the write, so it names exactly the bytes stored
    // here. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    const cache::Key key = cache::NewPhotoRepKey(rep, id);
    EXPECT_TRUE(cache::PutByteSlice(f_.cache(), crypto::AsBytes(content), key));
    return f_.cache().Reference(key);
  }

  testing::MediaFixture f_;
  // Built from the fixture, so it must stay declared after `f_`: members are initialised in the
  // order of their declaration.
  MediaAddresses addresses_{f_.parts(), f_.media()};
};

TEST_F(MediaAddressesTest, PicturesPreferTheHostsFileThenTheCacheThenTheWebService) {
  const int64_t local = f_.AddMedium(true, "9001");
  const std::string cached_large = Cache(local, "1920le");
  // "large" is the host's file even with a cached copy; "thumb_square" never
  // is.
  EXPECT_EQ(addresses_.GetMediaUrl(local, "large"), f_.LocalFile(local));
  // Only "1920le" is cached so far, so the square falls through to the web service under remote id
  // "9001", although the host has a file.
  EXPECT_EQ(addresses_.GetMediaUrl(local, "thumb_square"),
            testing::MediaFixture::Picture("9001", "150sq"));
  const std::string cached_square = Cache(local, "150sq");
  EXPECT_EQ(addresses_.GetMediaUrl(local, "thumb_square"), cached_square);

  const int64_t remote = f_.AddMedium(false, "9002");
  EXPECT_EQ(addresses_.GetMediaUrl(remote, "large"),
            testing::MediaFixture::Picture("9002", "1920le"));
  // The same request changes its answer once a copy is stored, from the web service's address to
  // the cache path.
  Cache(remote, "1920le");
  EXPECT_EQ(addresses_.GetMediaUrl(remote, "large"),
            f_.cache().Reference(cache::NewPhotoRepKey("1920le", remote)));

  // With no local file, no remote id and no cached copy there is nothing to point at; the result
  // is empty text and a log line.
  const int64_t nowhere = f_.AddMedium(false, std::nullopt);
  EXPECT_EQ(addresses_.GetMediaUrl(nowhere, "large"), "");
  EXPECT_THAT(f_.log().Text(), HasSubstr("could not valid url for find media item with"));
  // "1920le" is the cache's name for what callers request as "large". It is refused as a request
  // even though this medium has a copy stored under that very key.
  EXPECT_EQ(addresses_.GetMediaUrl(local, "1920le"), "");
  EXPECT_THAT(f_.log().Text(), HasSubstr("requested invalid representation"));
  EXPECT_EQ(addresses_.GetMediaUrl(404, "large"), "");
  EXPECT_THAT(f_.log().Text(), HasSubstr("requested unknown media item"));
  // Addresses are only composed here, so none of the lookups above may have reached the service.
  EXPECT_EQ(f_.service().RequestCount(), 0u);
}

TEST_F(MediaAddressesTest, TheWebServicesTokenNeverReachesTheLog) {
  const int64_t id = f_.AddMedium(false, "9001");
  const int64_t video = f_.AddMedium(false, "9003", 1);
  // The returned addresses must carry the token, or its absence from the log would prove nothing.
  ASSERT_THAT(addresses_.GetMediaUrl(id, "large"), HasSubstr(testing::kWebToken));
  ASSERT_THAT(addresses_.GetVideoUrl(video), HasSubstr(testing::kWebToken));
  // The address did get logged, so the next check is about a removed token and not about a missing
  // line.
  EXPECT_THAT(f_.log().Text(), HasSubstr("/api/v1/media/url?id=9001"));
  EXPECT_THAT(f_.log().Text(), Not(HasSubstr(testing::kWebToken)));
}

TEST_F(MediaAddressesTest, ServiceIdsMustBeUnsignedDecimalNumbers) {
  const WebServiceAddress web{"http://h", "t"};
  // The id is parsed and written out again, not copied: "0042" becomes id=42.
  EXPECT_EQ(PictureAddress(web, "0042", "150sq").value(),
            "http://h/api/v1/media/url?id=42&rep=150sq&token=t");
  // This is 2^64 - 1, the largest id accepted; the last entry of the list below is one higher and
  // must be refused.
  EXPECT_EQ(VideoAddress(web, "18446744073709551615").value(),
            "http://h/api/v1/hls/rep?id=18446744073709551615&token=t");
  for (const std::string_view bad :
       {"", "-1", "+1", " 1", "1e3", "12&rep=orig", "18446744073709551616"}) {
    EXPECT_FALSE(PictureAddress(web, bad, "150sq")) << bad;
    EXPECT_FALSE(VideoAddress(web, bad)) << bad;
  }
  // A row whose id would steer the web service elsewhere gets no address.
  const int64_t id = f_.AddMedium(false, "1&rep=orig");
  EXPECT_EQ(addresses_.GetMediaUrl(id, "large"), "");
}

TEST(WithoutToken, LeavesOutTheTokensValueOnly) {
  struct Case {
    std::string_view address, shown;
  };
  // The value ends at the next "&", at "#" or at the end of the text, and the rest of the address
  // stays. "mytoken=abc" is kept, since the name must match as a whole parameter and not as the
  // tail of a longer one.
  for (const Case &c : {
           Case{"http://h/a?id=1&token=abc", "http://h/a?id=1&token="},
           Case{"http://h/a?token=abc&id=1", "http://h/a?token=&id=1"},
           Case{"http://h/a?mytoken=abc", "http://h/a?mytoken=abc"},
           Case{"/cache/150sq/000001.webp", "/cache/150sq/000001.webp"},
           Case{"http://h/a?token=abc#x", "http://h/a?token=#x"},
       }) {
    EXPECT_EQ(WithoutToken(c.address), c.shown);
  }
}

TEST_F(MediaAddressesTest, VideosComeFromTheHostTheCacheOrThePlaylist) {
  // A photo, yet it gets an address: a file on the host is returned whatever the type. The type is
  // only held against a medium without one, as the next case shows.
  const int64_t photo = f_.AddMedium(true, std::nullopt);
  EXPECT_EQ(addresses_.GetVideoUrl(photo), f_.LocalFile(photo));
  const int64_t remote_photo = f_.AddMedium(false, "9000");
  EXPECT_EQ(addresses_.GetVideoUrl(remote_photo), "");
  EXPECT_THAT(f_.log().Text(), HasSubstr("media item is not of type video or motion photo but"));

  // A video streams from the playlist, without the service, also offline.
  f_.host().SetConnectionType("offline");
  // The third argument is the medium's type. Type 1 is streamed, so its address needs no
  // connection; type 2 below must be downloaded first.
  const int64_t video = f_.AddMedium(false, "9003", 1);
  EXPECT_EQ(addresses_.GetVideoUrl(video),
            std::string(testing::kWebBase) +
                "/api/v1/hls/rep?id=9003&token=" + std::string(testing::kWebToken));

  const int64_t motion = f_.AddMedium(false, "9004", 2);
  EXPECT_EQ(addresses_.GetVideoUrl(motion), "");
  EXPECT_THAT(f_.log().Text(), HasSubstr("offline, can not download motion photo video"));
  // Being offline is noticed before a request is made, so the count stays at zero.
  EXPECT_EQ(f_.service().RequestCount(), 0u);

  f_.host().SetConnectionType("wifi");
  f_.ServeRepresentation("live video");
  const std::string path = addresses_.GetVideoUrl(motion);
  EXPECT_EQ(path, f_.cache().Reference(cache::NewPhotoRepKey("live_web", motion)));
  EXPECT_EQ(base::testing::ReadFile(path), "live video");
  // The first call downloaded the video and stored it under "live_web"; this one is answered from
  // the cache, which keeps the download count at one.
  EXPECT_EQ(addresses_.GetVideoUrl(motion), path);
  EXPECT_EQ(f_.Downloads(), 1u);
  EXPECT_EQ(f_.service().LastRequest()->query, "id=9004&rep=live_web");
}

TEST_F(MediaAddressesTest, MediaFilesAreLocalCachedOrDownloaded) {
  struct Failure {
    int64_t id;
    std::string_view rep;
    std::string message;
  };
  const int64_t video = f_.AddMedium(true, "9001", 1);
  const int64_t unreadable = f_.AddMedium(true, std::nullopt);
  // The row keeps its reference but the file no longer opens, and without a remote id nothing can
  // be downloaded in its place.
  std::filesystem::remove(f_.LocalFile(unreadable));
  const int64_t remote = f_.AddMedium(false, "9002");
  // Set before the loop so that the last case fails on the connection. The cases before it fail
  // for their own reasons although the host is offline, so those checks come first.
  f_.host().SetConnectionType("offline");
  for (const Failure &c : {
           Failure{remote, "orig", R"(requested invalid representation "orig")"},
           Failure{404, "large", "requested unknown media item 404"},
           Failure{video, "large", base::Sprintf("media item %d is not an image", video)},
           Failure{unreadable, "large",
                   base::Sprintf("media item %d has no remote id", unreadable)},
           Failure{remote, "large", "offline"},
       }) {
    auto file = addresses_.GetMediaFile(c.id, c.rep);
    // An ASSERT, because the next line reads the error, which exists only on failure.
    ASSERT_FALSE(file) << c.message;
    EXPECT_EQ(file.error().Message(), c.message);
  }

  // The host's own file, not a rendering, after checking that it opens.
  const int64_t local = f_.AddMedium(true, "9003");
  EXPECT_EQ(addresses_.GetMediaFile(local, "large").value(), f_.LocalFile(local));

  f_.host().SetConnectionType("wifi");
  f_.ServeRepresentation("square");
  const std::string path = addresses_.GetMediaFile(remote, "thumb_square").value();
  EXPECT_EQ(base::testing::ReadFile(path), "square");
  // Served from the copy that the first call stored, so there is still one download.
  EXPECT_EQ(addresses_.GetMediaFile(remote, "thumb_square").value(), path);
  EXPECT_EQ(f_.Downloads(), 1u);
}

TEST_F(MediaAddressesTest, OnlyAFileTheHostSaysIsGoneIsForgotten) {
  const base::Context ctx;
  const int64_t id = f_.AddMedium(true, "9001");
  // The two rows differ in the remote id, which decides whether a reference may be dropped.
  const int64_t local_only = f_.AddMedium(true, std::nullopt);
  db::Medium busy = f_.Stored(id);
  f_.host().SetUnanswered(*busy.local_reference);
  // A host that cannot answer does not mean the file is gone.
  EXPECT_EQ(addresses_.ReceiveLocalUrlAndClearStaleReference(ctx, &busy).value(), "");
  EXPECT_EQ(f_.Stored(id).local_reference, f_.LocalFile(id));
  EXPECT_THAT(f_.log().Text(), HasSubstr("could not get local media item"));

  std::filesystem::remove(f_.LocalFile(id));
  std::filesystem::remove(f_.LocalFile(local_only));
  db::Medium lost_local = f_.Stored(local_only);
  EXPECT_EQ(addresses_.ReceiveLocalUrlAndClearStaleReference(ctx, &lost_local).value(), "");
  // Clearing this reference would leave a row with neither a file nor a remote id, so it stays
  // even though the file is gone.
  EXPECT_EQ(f_.Stored(local_only).local_reference, f_.LocalFile(local_only));
  EXPECT_THAT(f_.calls().Take(), IsEmpty());

  // Gone from the host, still on the service.
  db::Medium gone = f_.Stored(id);
  // Nothing has lifted the unanswered mark from the first path, so the row and its copy move to a
  // new path, for which the host can report the file missing.
  gone.local_reference = f_.LocalFile(id) + ".moved";
  ASSERT_TRUE(f_.repo().SetMediaLocalReferenceById(ctx, id, gone.local_reference));
  EXPECT_EQ(addresses_.ReceiveLocalUrlAndClearStaleReference(ctx, &gone).value(), "");
  // Both the caller's copy and the stored row must lose the reference, and the grid reloads once.
  EXPECT_EQ(gone.local_reference, std::nullopt);
  EXPECT_EQ(f_.Stored(id).local_reference, std::nullopt);
  EXPECT_THAT(f_.calls().Take(), ElementsAre("grid ReloadGrid"));
  EXPECT_THAT(f_.log().Text(), HasSubstr("cleared stale local media reference"));
  // Without a reference there is nothing left to clear, so a repeated call must not reload the
  // grid again.
  EXPECT_EQ(addresses_.ReceiveLocalUrlAndClearStaleReference(ctx, &gone).value(), "");
  EXPECT_THAT(f_.calls().Take(), IsEmpty());
}

TEST_F(MediaAddressesTest, FaceAddressesQueueOnlyMissingCrops) {
  const std::string address = std::string(testing::kWebBase) +
                              "/api/v1/face?id=%d&token=" + std::string(testing::kWebToken);
  EXPECT_EQ(addresses_.GetFaceUrl(5), base::Sprintf(address, 5));
  EXPECT_TRUE(cache::PutByteSlice(f_.cache(), crypto::AsBytes("crop"), cache::NewFaceKey(6)));
  EXPECT_EQ(addresses_.GetFaceUrl(6), base::Sprintf(address, 6));
  // Both faces get the same form of address, but only face 5 lacks a crop, so it alone is queued,
  // as a deferred request.
  EXPECT_THAT(f_.requests(), ElementsAre("5 face_thumbnail deferred"));
}

}  // namespace
}  // namespace brendolax::library
