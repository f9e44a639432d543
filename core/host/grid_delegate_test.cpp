/*
 * Drives the grid delegate against a fake core that records its calls, with a repository fixture
 * for stored media and a temporary cache directory. A test sets the scene with AddMedium, Cache
 * and the fake's own maps, calls grid_, and then compares the returned record, the ordered list
 * from Calls() or the captured log text. The call list grows throughout a test, so a test with
 * several rounds clears it between them or checks it at a point where the expected total is known.
 * Failures are scripted by operation name or by medium id.
 */
#include "core/host/grid_delegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/format.h"
#include "core/base/testing/log_capture.h"
#include "core/cache/key.h"
#include "core/cache/testing/cache_fixture.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/host/testing/fake_delegate_core.h"
#include "core/utils/number/coordinates.h"

namespace brendolax::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Member order matters here: repo_, files_ and log_ come before core_, whose initializer uses
// them, and core_ comes before grid_. Members are built in this order and destroyed in reverse, so
// moving core_ up would hand it objects that do not exist yet.
class GridDelegateTest : public ::testing::Test {
 protected:
  // A stored medium of `type`; `owner` makes it another account's.
  int64_t AddMedium(int64_t type, std::optional<int64_t> owner = std::nullopt) {
    db::Medium m;
    // The running count gives each medium of a test its own one-byte hash. The byte wraps, so the
    // 257th medium would repeat the value of the first.
    m.sha1 = std::vector<uint8_t>{static_cast<uint8_t>(++count_)};
    m.type = type;
    m.file_name = "m.jpg";
    m.owner_id = owner;
    return repo_.library().Insert(m);
  }
  // Stores a single byte, which is enough because the tests look at the path of a representation
  // and not at its content. A failed ASSERT in a helper leaves only the helper, and the test
  // itself goes on.
  void Cache(std::string_view rep, int64_t id) {
    ASSERT_TRUE(cache::PutByteSlice(*files_.files(), std::vector<uint8_t>{1},
                                    cache::NewPhotoRepKey(rep, id)));
  }
  // The expected path comes from the same store and key as the cached entry, so the tests do not
  // depend on how the cache lays out its directory.
  std::string CachePath(std::string_view rep, int64_t id) {
    return files_.files()->Reference(cache::NewPhotoRepKey(rep, id));
  }
  std::vector<std::string> Calls() { return core_->calls().Calls(); }

  db::testing::RepoFixture repo_;
  cache::testing::TempCacheDir files_;
  base::LogCapture log_;
  std::shared_ptr<testing::FakeDelegateCore> core_ =
      std::make_shared<testing::FakeDelegateCore>(repo_.repo(), files_.files(), log_.logger());
  // The empty braces make an empty weak pointer: there is no album browser in these tests.
  GridDelegate grid_{core_, {}};
  int count_ = 0;
};

// The record is put together from two sources: the flags and state come from the fake's items, the
// uploader's name from the user row that the stored medium's owner id points to.
TEST_F(GridDelegateTest, ItemInfoNamesTheOwnerOfForeignMediaOnly) {
  const base::Context ctx = base::Context::Background();
  ASSERT_TRUE(repo_.repo().InsertUser(ctx, 8, "Anna", ""));
  const int64_t foreign = AddMedium(0, 8);
  const int64_t own = AddMedium(0);
  core_->items[foreign] = {.id = foreign, .state = 1, .liked = true, .owned_by_me = false};
  // A negative state and a set hidden flag must come through as they are, and an item of one's own
  // gives no uploader name.
  core_->items[own] = {.id = own, .state = -5, .hidden = true, .owned_by_me = true};

  const viewmodels::ViewerItemInfo theirs = grid_.GetItem(foreign);
  EXPECT_TRUE(theirs.liked);
  EXPECT_EQ(theirs.state, 1);
  EXPECT_EQ(theirs.uploaded_by_name, "Anna");  // no blank for the empty last name

  const viewmodels::ViewerItemInfo mine = grid_.GetItem(own);
  EXPECT_TRUE(mine.hidden && mine.owned_by_me);
  EXPECT_EQ(mine.state, -5);
  EXPECT_EQ(mine.uploaded_by_name, "");

  // Id 999 is neither stored nor among the fake's items, so the neutral record is expected instead
  // of an error.
  const viewmodels::ViewerItemInfo none = grid_.GetItem(999);
  EXPECT_FALSE(none.liked || none.hidden || none.owned_by_me);
  EXPECT_EQ(none.state, 0);
  EXPECT_EQ(none.uploaded_by_name, "");
}

// The timestamp comes from the grid item and the other fields from the details, so the three ids
// cover both sources, details alone, and neither.
TEST_F(GridDelegateTest, MetaDataCopiesTheDetailsAndFormatsThePosition) {
  core_->items[1] = {.id = 1, .timestamp = "2024-03-01T10:00:00Z"};
  core_->details[1] = {.size_human = "2 MB",
                       .name = "a.jpg",
                       .camera = "X100",
                       .description = "beach",
                       .gps = std::pair(48.2, 16.37)};
  core_->details[2] = {.name = "b.jpg"};

  const std::optional<ViewerMetaData> with_gps = grid_.GetMetaData(1);
  ASSERT_TRUE(with_gps);
  EXPECT_EQ(with_gps->sizehuman(), "2 MB");
  EXPECT_EQ(with_gps->name(), "a.jpg");
  EXPECT_EQ(with_gps->camera(), "X100");
  EXPECT_EQ(with_gps->description(), "beach");
  EXPECT_EQ(with_gps->timestamp(), "2024-03-01T10:00:00Z");
  EXPECT_TRUE(with_gps->hasgps());
  EXPECT_DOUBLE_EQ(with_gps->gpslatitude(), 48.2);
  EXPECT_DOUBLE_EQ(with_gps->gpslongitude(), 16.37);
  // The expectation uses the shared formatter, so this pins which coordinates are formatted and in
  // which order, not the look of the text.
  EXPECT_EQ(with_gps->gpscoordinates(), utils::FormatLatLong(48.2, 16.37));

  const std::optional<ViewerMetaData> without_gps = grid_.GetMetaData(2);
  ASSERT_TRUE(without_gps);
  EXPECT_FALSE(without_gps->hasgps());
  EXPECT_EQ(without_gps->gpslatitude(), 0);
  EXPECT_EQ(without_gps->gpscoordinates(), "");
  EXPECT_EQ(without_gps->timestamp(), "");  // no grid item

  const std::optional<ViewerMetaData> missing = grid_.GetMetaData(3);
  ASSERT_TRUE(missing);  // an empty message, never an absent one
  // A serialized size of zero covers all the fields at once: nothing in the message was given a
  // value worth sending.
  EXPECT_EQ(missing->ByteSizeLong(), 0u);
}

// One photo goes through three stages, each adding a better source than the last, and the page is
// computed afresh on each call.
TEST_F(GridDelegateTest, PageSourceShowsTheLocalFileThenTheCachedImageElseLoads) {
  const int64_t photo = AddMedium(0);
  core_->items[photo] = {.id = photo};
  viewmodels::ViewerPageSource page = grid_.GetViewerPageSource(photo);
  EXPECT_TRUE(page.loading);
  EXPECT_EQ(page.media_locator, "");

  Cache("1920le", photo);
  page = grid_.GetViewerPageSource(photo);
  EXPECT_FALSE(page.loading);
  EXPECT_EQ(page.media_locator, CachePath("1920le", photo));

  // The cached image from the step before is still there, so this result shows that the local file
  // wins over it.
  core_->local_urls[photo] = "file:///local.jpg";
  EXPECT_EQ(grid_.GetViewerPageSource(photo).media_locator, "file:///local.jpg");
}

// The duration is there even while the page is still loading, since it comes from the item and not
// from the address.
TEST_F(GridDelegateTest, PageSourceOfAVideoStreamsItsAddressWithItsDuration) {
  const int64_t video = AddMedium(1);
  core_->items[video] = {.id = video, .duration = "1:05"};
  viewmodels::ViewerPageSource page = grid_.GetViewerPageSource(video);
  EXPECT_EQ(page.media_type, 1);
  EXPECT_TRUE(page.loading);  // neither a local file nor a remote id
  EXPECT_EQ(page.media_locator, "");
  EXPECT_EQ(page.duration, "1:05");

  core_->video_urls[video] = "http://127.0.0.1:9/v.m3u8";
  page = grid_.GetViewerPageSource(video);
  EXPECT_FALSE(page.loading);
  EXPECT_EQ(page.media_locator, "http://127.0.0.1:9/v.m3u8");
}

// A type the viewer has no source for is not loading, as there is nothing to wait for, whereas a
// medium missing from the library reports type 0 and stays loading.
TEST_F(GridDelegateTest, PageSourceOfUnknownOrMissingMedia) {
  const int64_t other = AddMedium(5);
  const viewmodels::ViewerPageSource odd = grid_.GetViewerPageSource(other);
  EXPECT_EQ(odd.media_type, 5);
  EXPECT_FALSE(odd.loading);
  EXPECT_EQ(odd.media_locator, "");
  // The host is asked for every type.
  EXPECT_THAT(Calls(), ElementsAre(base::Sprintf("ReceiveLocalUrl %d", other)));

  const viewmodels::ViewerPageSource missing = grid_.GetViewerPageSource(999);
  EXPECT_EQ(missing.media_type, 0);
  EXPECT_TRUE(missing.loading);
}

// Each id leaves the prefetch at a different point. The video and the missing 999 cause no call at
// all, the local photo stops once its address is known, the cached picture stops at the cache, and
// only the bare one reaches the request. The cache is looked up under "1920le" while the request
// names the size "large".
TEST_F(GridDelegateTest, PrefetchRequestsTheLargeImageOfPicturesNotAtHand) {
  const int64_t video = AddMedium(1);
  const int64_t local = AddMedium(0);
  const int64_t cached = AddMedium(2);
  const int64_t bare = AddMedium(2);
  core_->local_urls[local] = "file:///l.jpg";
  Cache("1920le", cached);

  for (const int64_t id : {video, local, cached, bare, int64_t{999}}) grid_.PrefetchViewerMedia(id);
  EXPECT_THAT(Calls(),
              ElementsAre(base::Sprintf("ReceiveLocalUrlAndClearStaleReference %d", local),
                          base::Sprintf("ReceiveLocalUrlAndClearStaleReference %d", cached),
                          base::Sprintf("ReceiveLocalUrlAndClearStaleReference %d", bare),
                          base::Sprintf("RequestCache %d large", bare)));
}

// Clearing the stale reference is a side task: its error goes to the log with the cause, and the
// large image is still requested. As the prefetch returns nothing, the log is the only place where
// the failure shows.
TEST_F(GridDelegateTest, PrefetchGoesOnWhenTheStaleReferenceCannotBeCleared) {
  const int64_t photo = AddMedium(0);
  core_->Fail("ReceiveLocalUrlAndClearStaleReference", "host gone");
  grid_.PrefetchViewerMedia(photo);
  EXPECT_THAT(Calls().back(), base::Sprintf("RequestCache %d large", photo));
  EXPECT_THAT(log_.Text(),
              HasSubstr("failed to clear stale local reference before viewer prefetch"));
  EXPECT_THAT(log_.Text(), HasSubstr("host gone"));
}

TEST_F(GridDelegateTest, CollectionPermissionsFollowTheReceivedSharesPermission) {
  const base::Context ctx = base::Context::Background();
  // The permission text goes into the SQL as it stands, so "NULL" becomes a real SQL null. With an
  // empty text the update is skipped and the collection stays one's own.
  auto add = [&](std::string_view permission) {
    const auto c = repo_.repo().InsertNewCollection(ctx, "c", {1, 2}, std::nullopt);
    EXPECT_TRUE(c);
    if (!permission.empty()) {
      repo_.Exec(
          base::Sprintf("UPDATE collection SET received_share = 1, permission = %s "
                        "WHERE id = %d",
                        permission, c->id));
    }
    return c->id;
  };
  struct Case {
    int64_t id;
    bool can_modify;
    bool received;
  };
  // Only a stored 0 forbids changes to a received share; 1 and null both allow them. One's own
  // collection can be modified and is no share, and the unknown id 999 gets neither flag.
  for (const Case& c :
       {Case{add("0"), false, true}, Case{add("1"), true, true}, Case{add("NULL"), true, true},
        Case{add(""), true, false}, Case{999, false, false}}) {
    const viewmodels::CollectionPermissions p = grid_.GetCollectionPermissions(c.id);
    EXPECT_EQ(p.can_modify, c.can_modify) << c.id;
    EXPECT_EQ(p.is_received_share, c.received) << c.id;
  }
}

// With automatic backup on, adding by hand succeeds without a single call, since there is nothing
// to queue. In manual mode the whole list goes out first, then each medium in the given order, and
// the uploads start once at the end.
TEST_F(GridDelegateTest, AddToBackupQueuesInOrderAndStartsTheUploads) {
  core_->backup_mode = "all";
  EXPECT_TRUE(grid_.AddToBackup({1, 2}));
  EXPECT_TRUE(grid_.AutomaticBackup());
  EXPECT_THAT(Calls(), IsEmpty());

  // The same delegate sees the new mode at once, so the mode must be read on each call and not
  // kept from construction.
  core_->backup_mode = "manual";
  EXPECT_FALSE(grid_.AutomaticBackup());
  EXPECT_TRUE(grid_.AddToBackup({1, 2, 3}));
  EXPECT_THAT(Calls(), ElementsAre("AddToBackupBulk [1,2,3]", "AddToBackup 1", "AddToBackup 2",
                                   "AddToBackup 3", "StartUploads"));
}

// Medium 1 stays queued, 3 is not tried, and StartUploads is missing from the calls because the
// error returns before it.
TEST_F(GridDelegateTest, AddToBackupStopsAtTheFirstMediumThatCannotBeQueued) {
  core_->FailBackupOf(2);
  const base::Result<> added = grid_.AddToBackup({1, 2, 3});
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().Message(), "cannot queue 2");
  EXPECT_THAT(Calls(), ElementsAre("AddToBackupBulk [1,2,3]", "AddToBackup 1", "AddToBackup 2"));
}

// BackupItem has no result to return, so a failure can only be seen in the log. The grid sync
// follows a successful queueing only.
TEST_F(GridDelegateTest, BackupItemStartsTheGridSyncOrLogsItsFailure) {
  grid_.BackupItem(4);
  EXPECT_THAT(Calls(), ElementsAre("AddToBackup 4", "StartGridRemoteSync"));

  core_->calls().Clear();
  core_->FailBackupOf(5);
  grid_.BackupItem(5);
  EXPECT_THAT(Calls(), ElementsAre("AddToBackup 5"));
  EXPECT_THAT(log_.Text(), HasSubstr("failed to add item to backup"));
  EXPECT_THAT(log_.Text(), HasSubstr("cannot queue 5"));
}

// Each case pairs a grid call with the facade operation it must reach, whose name often differs,
// as with UpdateDescription and UpdateMediaDescription. `op` is the name used to script a failure,
// `text` the full recorded line with its arguments.
TEST_F(GridDelegateTest, ActionsAndEditsReachTheFacadeAndReturnItsErrorsUnchanged) {
  struct Case {
    std::function<base::Result<>()> call;
    std::string op;
    std::string text;
  };
  const std::vector<Case> cases = {
      {[&] {
         return grid_.LikeItems({1, 2});
       },
       "LikeItems", "LikeItems [1,2]"},
      {[&] { return grid_.UnLikeItems({1}); }, "UnLikeItems", "UnLikeItems [1]"},
      {[&] { return grid_.HideItems({3}); }, "HideItems", "HideItems [3]"},
      {[&] { return grid_.UnHideItems({3}); }, "UnHideItems", "UnHideItems [3]"},
      {[&] {
         return grid_.TrashItems({4, 5});
       },
       "TrashItems", "TrashItems [4,5]"},
      {[&] { return grid_.UnTrashItems({4}); }, "UnTrashItems", "UnTrashItems [4]"},
      {[&] { return grid_.DeleteItem(6); }, "DeleteItem", "DeleteItem 6"},
      {[&] {
         return grid_.AddToCollectionBulk(9, {1, 2});
       },
       "AddToCollection", "AddToCollection 9 [1,2]"},
      // One medium and a list of one give the same call.
      {[&] { return grid_.RemoveFromCollection(9, 1); }, "RemoveFromCollection",
       "RemoveFromCollection 9 [1]"},
      {[&] { return grid_.RemoveFromCollectionBulk(9, {1}); }, "RemoveFromCollection",
       "RemoveFromCollection 9 [1]"},
      {[&] { return grid_.SetCollectionCover(9, 2); }, "SetCollectionCover",
       "SetCollectionCover 9 2"},
      {[&] { return grid_.UpdateDescription(1, "sea"); }, "UpdateMediaDescription",
       "UpdateMediaDescription 1 sea"},
      {[&] { return grid_.UpdateTimestamp(1, -60); }, "UpdateMediaTimestamp",
       "UpdateMediaTimestamp 1 -60"},
      {[&] { return grid_.UpdateGPS(1, 48.2, 16.37); }, "UpdateMediaGPS",
       "UpdateMediaGPS 1 48.2 16.37"},
      {[&] { return grid_.RemoveGPS(1); }, "RemoveMediaGPS", "RemoveMediaGPS 1"},
  };
  for (const Case& c : cases) {
    core_->calls().Clear();
    EXPECT_TRUE(c.call()) << c.text;
    EXPECT_THAT(Calls(), ElementsAre(c.text));
  }
  // The failures are set only after the pass that expects success, because they stay in force. The
  // two cases that share RemoveFromCollection set the same message and both meet it below.
  for (const Case& c : cases) core_->Fail(c.op, c.op + " refused");
  for (const Case& c : cases) {
    const base::Result<> r = c.call();
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().Message(), c.op + " refused");
  }
}

// Reading looks for "150sq" in the cache, while the request asks for "thumb_square". OpenItem
// leaves only a log line, so it is absent from the calls.
TEST_F(GridDelegateTest, ThumbnailsAreReadFromTheCacheAndRequestedApart) {
  EXPECT_EQ(grid_.GetMediaUrl(7), "");
  Cache("150sq", 7);
  EXPECT_EQ(grid_.GetMediaUrl(7), CachePath("150sq", 7));
  EXPECT_THAT(Calls(), IsEmpty());  // reading the address requests nothing

  grid_.RequestCache(7);
  grid_.StartRemoteSync();
  grid_.OpenItem(7);
  EXPECT_THAT(Calls(), ElementsAre("RequestCache 7 thumb_square", "StartGridRemoteSync"));
  EXPECT_THAT(log_.Text(), HasSubstr("OpenItem"));
}

// The ids 3 and 2 are given in descending order, so sorting by id would show up here.
TEST_F(GridDelegateTest, ViewerLabelsKeepTheirOrderAndFailuresGiveNone) {
  core_->labels[1] = {{.id = 3, .type = 1, .value = "Vienna"},
                      {.id = 2, .type = 3, .value = "cat"}};
  const std::vector<viewmodels::ViewerLabelData> labels = grid_.GetViewerLabels(1);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].id, 3);
  EXPECT_EQ(labels[0].value, "Vienna");
  EXPECT_EQ(labels[1].type, 3);

  // Labels for medium 1 are still set, so the empty list can only come from the failure.
  core_->Fail("GetSearchLabels", "no index");
  EXPECT_THAT(grid_.GetViewerLabels(1), IsEmpty());
}

}  // namespace
}  // namespace brendolax::host
