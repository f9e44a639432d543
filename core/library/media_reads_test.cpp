/*
 * Checks which media each query id selects, how rows turn into items, and which reads need a
 * login. Rows go in through a helper that gives each a later time and a higher sort key than the
 * one before, so expected lists run in reverse order of adding. Most checks compare ids only; the
 * item tests look at address, duration and owner as well.
 */
#include "core/library/media_reads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/time.h"
#include "core/cache/key.h"
#include "core/library/testing/library_fixture.h"

namespace brendolax::library {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const base::Context kCtx = base::Context::Background();

std::vector<int64_t> Ids(const std::vector<app::MediaItem> &items) {
  std::vector<int64_t> ids;
  for (const auto &item : items) ids.push_back(item.id);
  return ids;
}

class MediaReadsTest : public ::testing::Test {
 protected:
  // This runs after `reads_` has been built from the fixture's services, so the tests also rely on
  // the login being looked up at each call.
  MediaReadsTest() { f_.LogIn(); }

  // Own media, newest (highest sort key) last.
  int64_t Add(db::Medium m) {
    // Counted up before use: the first medium gets key 1 and time 1'700'000'001, the second key 2
    // and one second more. Equal keys would leave the expected order undefined.
    m.sort_order = ++order_;
    m.ts = base::Time::FromUnix(1'700'000'000 + order_);
    return f_.Add(m);
  }
  std::vector<int64_t> Query(std::string_view query) {
    auto items = reads_.GetMedia(query);
    // The message after the check is evaluated only when the check fails, so reading the error
    // there is valid.
    EXPECT_TRUE(items) << query << ": " << items.error().Message();
    return items ? Ids(*items) : std::vector<int64_t>{};
  }

  testing::LibraryFixture f_;
  MediaReads reads_{f_.parts()};
  int64_t order_ = 0;
};

TEST_F(MediaReadsTest, FixedQueriesSelectTheirMediaNewestFirst) {
  EXPECT_THAT(Query(""), IsEmpty());
  const int64_t photo = Add({.remote_id = "r1", .type = 0, .state = 1});
  const int64_t video = Add({.local_reference = "/v.mp4", .type = 1, .state = -5});
  // Hidden, so it is missing from "builtin:motion_photos" although its type matches, and turns up
  // only in the hidden list.
  const int64_t live = Add({.remote_id = "r2", .type = 2, .state = 1, .hidden = 1});
  // Liked and trashed at once: it is listed under both of those ids but kept out of the timeline
  // and the photo list.
  const int64_t trashed = Add({.remote_id = "r3", .type = 0, .state = 2, .liked = 1});
  // Has the same state as the video above. Lacking a local reference it is not in
  // "builtin:all_local", and its error count places it among the failed uploads.
  const int64_t failed = Add({.type = 0, .state = -5, .error_count = 2});
  const struct {
    std::string_view query;
    std::vector<int64_t> ids;
  } cases[] = {
      {"", {failed, video, photo}},
      {"builtin:videos", {video}},
      {"builtin:query_photos", {failed, photo}},
      {"builtin:motion_photos", {}},
      {"builtin:uploaded", {photo}},
      {"builtin:not_uploaded", {failed, video}},
      {"builtin:all_local", {video}},
      {"builtin:query_liked", {trashed}},
      {"builtin:query_hidden", {live}},
      {"builtin:query_trashed", {trashed}},
      {"builtin:query_upload_error", {failed}},
      // Not a list of its own here: searched for as text, which finds nothing.
      {"builtin:largest", {}},
      {"   ", {}},
  };
  for (const auto &c : cases) EXPECT_THAT(Query(c.query), ElementsAreArray(c.ids)) << c.query;
}

TEST_F(MediaReadsTest, PrefixIdsNameACollectionAPersonOrALabel) {
  // Only `b` joins the collection and only `a` gets the label, so a query that read the wrong
  // table would return the wrong id.
  const int64_t a = Add({.state = 1}), b = Add({.state = 1});
  auto album = f_.repo().InsertNewCollection(kCtx, "Trip", db::Bytes(32, 1), std::nullopt);
  ASSERT_TRUE(album);
  ASSERT_TRUE(f_.repo().AddMediaToCollection(kCtx, album->id, b));
  auto label = f_.repo().InsertSearchLabel(kCtx, 1, 3, "beach", 0, true);
  ASSERT_TRUE(label);
  ASSERT_TRUE(f_.repo().InsertSearchLabelMedia(kCtx, label->id, a));

  const std::string collection = std::to_string(album->id);
  EXPECT_THAT(Query("builtin:collection:" + collection), ElementsAre(b));
  // The prefix is tested without its colon.
  EXPECT_THAT(Query("builtin:collectionX:" + collection), ElementsAre(b));
  EXPECT_THAT(Query("builtin:labelid:" + std::to_string(label->id)), ElementsAre(a));
  // A well-formed id that matches no person is an empty list, not an error.
  EXPECT_THAT(Query("builtin:person:12"), IsEmpty());
  EXPECT_THAT(Query("beach"), ElementsAre(a));

  // The first has three fields but no number in the last, so the parser's reason is appended. The
  // other two have two and four fields and are refused for their count alone.
  const struct {
    std::string_view query, error;
  } invalid[] = {
      {"builtin:collection:abc",
       "invalid query: builtin:collection:abc parsing \"abc\": invalid syntax"},
      {"builtin:person", "invalid query: builtin:person"},
      {"builtin:collection:7:8", "invalid query: builtin:collection:7:8"},
  };
  for (const auto &c : invalid) {
    auto items = reads_.GetMedia(c.query);
    ASSERT_FALSE(items) << c.query;
    EXPECT_EQ(items.error().Message(), c.error);
  }
}

TEST_F(MediaReadsTest, AnItemCarriesItsThumbnailDurationAndOwner) {
  // 59.6 seconds must read "01:00": the duration is rounded to whole seconds before it is split,
  // where cutting it down would give "00:59".
  const int64_t video =
      Add({.local_reference = "/v.mp4",
           .meta_data = *db::EncodeMetaData(
               {.video_meta_data = api::VideoMetaData{.duration_in_seconds = 59.6f}}),
           .type = 1,
           .state = 1});
  const int64_t photo = Add({.local_reference = "/p.jpg", .state = 1});
  const int64_t shared =
      Add({.state = 1, .from_share = true, .owner_id = testing::kOtherAccountId});
  const std::vector<uint8_t> thumb{1, 2, 3};
  // Only the photo has a cached thumbnail; the video has to fall back to its local reference.
  ASSERT_TRUE(cache::PutByteSlice(f_.cache(), thumb, cache::NewPhotoRepKey("150sq", photo)));

  const app::MediaItem v = *reads_.GetItem(video);
  EXPECT_EQ(v.duration, "01:00");
  EXPECT_EQ(v.url, "/v.mp4");
  EXPECT_TRUE(v.owned_by_me);
  const app::MediaItem p = *reads_.GetItem(photo);
  EXPECT_EQ(p.duration, "");
  EXPECT_EQ(p.url, f_.cache().Reference(cache::NewPhotoRepKey("150sq", photo)));
  EXPECT_FALSE(reads_.GetItem(shared)->owned_by_me);
  EXPECT_EQ(reads_.GetItem(404), std::nullopt);
}

TEST_F(MediaReadsTest, AVideoWhoseMetadataDoesNotDecodeIsAnEmptyItemInItsPlace) {
  // These bytes do not decode as metadata, and type 1 makes the mapping need them. Added first,
  // the row is the older one and so comes second in the list, with id 0.
  const int64_t bad = Add({.meta_data = db::Bytes{0xff, 0xff, 0xff}, .type = 1, .state = 1});
  const int64_t good = Add({.state = 1});
  auto items = reads_.GetMedia("");
  ASSERT_TRUE(items);
  EXPECT_THAT(Ids(*items), ElementsAre(good, 0));
  // The row exists, so the answer is an empty item; an unknown id gives no item at all.
  EXPECT_EQ(reads_.GetItem(bad), app::MediaItem{});
  EXPECT_THAT(f_.log().Text(),
              HasSubstr("failed to get video metadata id: " + std::to_string(bad)));
}

TEST_F(MediaReadsTest, OnlyTheListsRequireALogin) {
  // A second fixture that never logs in, since the shared one is logged in by the constructor.
  testing::LibraryFixture logged_out;
  MediaReads reads(logged_out.parts());
  const int64_t id = logged_out.Add({.local_reference = "a", .state = 1});
  logged_out.Add({.local_reference = "b", .state = 1});
  auto items = reads.GetMedia("");
  ASSERT_FALSE(items);
  EXPECT_EQ(items.error().Message(), "requires logged in account");
  EXPECT_THAT(logged_out.log().Text(), HasSubstr("getMedia"));
  EXPECT_TRUE(reads.GetItem(id));
  EXPECT_EQ(reads.GetAllKnownLocalIdentifiers(kCtx).value(), "a|||b");
  EXPECT_FALSE(reads.ItemHasCollections(id));
}

}  // namespace
}  // namespace brendolax::library
