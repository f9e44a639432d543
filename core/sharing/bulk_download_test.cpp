/*
 * Runs the bulk download against the media fixture's library, cache and fake service. The recorded
 * progress calls show what was scanned and in which order things happened, and the download count
 * shows what reached the service.
 */
#include "core/sharing/bulk_download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/base/format.h"
#include "core/cache/key.h"
#include "core/library/testing/media_fixture.h"
#include "core/sharing/testing/task_progress.h"

namespace brendolax::sharing {
namespace {

using ::testing::ElementsAre;

class BulkDownloadTest : public ::testing::Test {
 protected:
  // Each run gets its own CacheRequests, while the library, the cache and the recorded progress
  // carry over from one run to the next in a test.
  base::Result<> Run(std::string_view rep) {
    library::CacheRequests requests(f_.parts(), f_.media());
    return BulkDownload(f_.parts(), f_.media(), requests)
        .CacheAllReps(base::Context(), rep, progress_);
  }
  bool Cached(const cache::Key &key) { return f_.cache().Has(key); }

  library::testing::MediaFixture f_;
  testing::TaskProgress progress_;
};

TEST_F(BulkDownloadTest, RefusesBeforeReadingTheLibrary) {
  f_.AddMedium(false, "9001");
  auto bad = Run("live_orig");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "invalid rep value: live_orig");
  f_.host().SetConnectionType("offline");
  // The name is still invalid here, so the message shows that the connection is checked first.
  auto offline = Run("live_orig");
  ASSERT_FALSE(offline);
  EXPECT_EQ(offline.error().Message(), "need internet connection");
  EXPECT_TRUE(progress_.calls.empty());
  EXPECT_EQ(f_.Downloads(), 0u);
}

TEST_F(BulkDownloadTest, FetchesWhatIsMissingAndSkipsItNextTime) {
  f_.ServeRepresentation("square bytes");
  const int64_t a = f_.AddMedium(false, "9001");
  // The row in state 2 is fetched like an active one. The row in state 3 and the medium without a
  // remote id are not, which gives a total of 2 from four rows.
  const int64_t trashed =
      f_.Add({.remote_id = "9002", .key = library::testing::MediaFixture::MediumKey(), .state = 2});
  f_.Add({.remote_id = "9003", .key = library::testing::MediaFixture::MediumKey(), .state = 3});
  f_.AddMedium(true, std::nullopt);  // never on the service

  ASSERT_TRUE(Run("150sq"));
  EXPECT_THAT(progress_.calls,
              ElementsAre("message Scanning", "total 2", "finished 1", "finished 2"));
  EXPECT_TRUE(Cached(cache::NewPhotoRepKey("150sq", a)));
  EXPECT_TRUE(Cached(cache::NewPhotoRepKey("150sq", trashed)));
  EXPECT_EQ(f_.Downloads(), 2u);

  // The recorder keeps adding calls, so it is emptied to see the second run alone.
  progress_.calls.clear();
  ASSERT_TRUE(Run("150sq"));
  EXPECT_THAT(progress_.calls, ElementsAre("message Scanning", "total 0"));
  EXPECT_EQ(f_.Downloads(), 2u);
}

TEST_F(BulkDownloadTest, OriginalsUseTheStoredNameAndPassOverDeletedMedia) {
  f_.ServeRepresentation("full size");
  const int64_t gone = f_.AddMedium(false, "9001");
  const int64_t kept = f_.AddMedium(false, "9002");
  // The total is reported between the scan and the first download, so deleting here leaves an id
  // in the list whose medium no longer exists.
  progress_.on_total = [&] {
    ASSERT_TRUE(f_.repo().DeleteMediaByRemoteId(base::Context(), "9001"));
  };

  ASSERT_TRUE(Run("orig"));
  // The first item gives no "finished 1", since it is skipped, and the second still reports its
  // own position.
  EXPECT_THAT(progress_.calls, ElementsAre("message Scanning", "total 2", "finished 2"));
  EXPECT_TRUE(Cached(cache::NewOrigKey(kept, f_.Stored(kept).file_name)));
  // The row is gone, so the file name has to be composed here instead of being read from the
  // library.
  EXPECT_FALSE(Cached(cache::NewOrigKey(gone, "m" + std::to_string(gone) + ".jpg")));
}

TEST_F(BulkDownloadTest, FirstFailedDownloadEndsTheRun) {
  f_.AddMedium(false, "9001");
  f_.service().SetReply("GET", "/api/v1/media/url", api::testing::FakeReply{500, "{}"});
  EXPECT_FALSE(Run("250h"));
  // The total is out before the download fails, and no "finished" follows.
  EXPECT_THAT(progress_.calls, ElementsAre("message Scanning", "total 1"));
}

}  // namespace
}  // namespace brendolax::sharing
