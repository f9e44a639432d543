/*
 * Runs the received-share pull against a fake service and checks what reaches the local library.
 * Shared and SharedMedium seed sealed records on the service's side and hand back the ids and key
 * by which Local and f_.Row find the results. ChangeShare and LeaveMedium then edit those records,
 * so that a later pull meets them as changes. The tests compare local rows, observer events, log
 * text, stored cursors and the requests sent.
 */
#include "core/sync/received_share_pull.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "core/sync/testing/sync_fixture.h"

namespace brendolax::sync {
namespace {

using api::testing::FakeState;
using api::testing::OtherDevice;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const base::Time kSharedShot = base::Time::FromUnix(1'680'000'000);
const api::User kAnn{api::ID(4101), "Ann", "Example"};
const api::User kBen{api::ID(4102), "Ben", "Example"};

class ReceivedSharePullTest : public ::testing::Test {
 protected:
  // What a test has to remember of a seeded share. The share and its collection have separate ids,
  // and the key is needed again to seal media or a new name for the same collection.
  struct Share {
    api::ID share;
    api::ID collection;
    crypto::Bytes key;
  };

  // The ids and the key are drawn inside With, so the stored record and the returned Share agree.
  // A device made by OtherDevice::Stranger() yields a record this account cannot open. The
  // permission starts as kMembersMayAdd, which the tests read back from the local row as 1.
  Share Shared(const std::string& name, const api::User& by = kAnn,
               std::optional<api::ID> cover = std::nullopt,
               const OtherDevice& device = OtherDevice()) {
    return f_.fake().With([&](FakeState& s) {
      Share share{s.NewId(), s.NewId(), api::testing::NewCollectionKey()};
      api::ReceivedShare record =
          device.SealReceivedShare(name, share.share, share.collection, share.key, by);
      record.cover_media_id = cover;
      record.permission = api::CollectionPermission::kMembersMayAdd;
      s.received_shares.Put(std::move(record), s.now);
      return share;
    });
  }
  // The record is found by the pair of share id and 0, unlike a medium's, whose pair is collection
  // id and medium id.
  void ChangeShare(const Share& share, const std::function<void(api::ReceivedShare&)>& change) {
    f_.fake().With([&](FakeState& s) {
      s.received_shares.Change({share.share.Value(), 0}, s.now, change);
    });
  }
  // A medium of `share`'s collection; its service id.
  api::ID SharedMedium(const Share& share, const std::string& name, const api::User& by = kAnn,
                       std::optional<api::ID> id = std::nullopt) {
    return f_.fake().With([&](FakeState& s) {
      // Passing an id puts one medium into two collections, or lets a medium the account already
      // owns turn up in a share. Without one a new id is drawn.
      api::ReceivedShareMediaItem item = f_.device().SealSharedMedium(
          f_.Meta(name, kSharedShot), id.value_or(s.NewId()), share.collection, share.key, by);
      // The id is read from what Put returns, because `item` has been moved from by then.
      return s.received_share_media.Put(std::move(item), s.now).media.default_fields.id;
    });
  }
  void LeaveMedium(const Share& share, api::ID medium) {
    f_.fake().With([&](FakeState& s) {
      // The record is kept and marked kRemoved instead of being erased, so the next pull has
      // something from which to learn that the medium left.
      s.received_share_media.Change(
          {share.collection.Value(), medium.Value()}, s.now, [](api::ReceivedShareMediaItem& item) {
            item.collection_media_status = api::CollectionMediaKeyStatus::kRemoved;
          });
    });
  }
  // Looks the row up by the collection's id, not the share's. The result is empty when the share
  // was not stored or its collection has been deleted.
  std::optional<db::Collection> Local(const Share& share) {
    return f_.repo().FindCollectionByRemoteId(f_.ctx(), share.collection.String());
  }
  base::Result<> Pull() {
    // The event checks compare whole lists, so events of an earlier pull must not remain.
    f_.collections().events.clear();
    return f_.sync().SyncReceivedShares(f_.ctx(), f_.collections());
  }

  testing::SyncFixture f_;
};

TEST_F(ReceivedSharePullTest, ASharedCollectionArrivesWithItsMediaCoverAndLink) {
  // The share record names its cover before that medium is seeded, so the id is drawn first and
  // used for both.
  const api::ID cover_id = f_.fake().With([](FakeState& s) { return s.NewId(); });
  // Of a name with parts divided by "|||", the local collection takes the last: this one arrives
  // as "Rome".
  const Share trips = Shared("Ann's|||Trips|||Rome", kAnn, cover_id);
  // The link has to wait before the pull starts, since the pull takes it out while storing the
  // collection. The later TakePendingShareLink finds nothing left.
  f_.sync().SetPendingShareLink(trips.share.String(), "https://example.com/s/1#pw");
  SharedMedium(trips, "rome.jpg", kAnn, cover_id);
  SharedMedium(trips, "milan.jpg", kBen);
  ASSERT_TRUE(Pull());

  const auto album = Local(trips);
  ASSERT_TRUE(album);
  EXPECT_EQ(album->name, "Rome");
  EXPECT_TRUE(album->received_share);
  EXPECT_EQ(album->key, trips.key);
  EXPECT_EQ(album->share_id, trips.share.String());
  EXPECT_EQ(album->share_link, "https://example.com/s/1#pw");
  EXPECT_EQ(album->owner_id, kAnn.id.Value());
  EXPECT_EQ(album->permission, 1);
  EXPECT_EQ(album->dirty, 0);
  EXPECT_FALSE(f_.sync().TakePendingShareLink(trips.share.String()));
  // The cover came with the media stream.
  const auto cover = f_.Row(cover_id);
  ASSERT_TRUE(cover);
  EXPECT_EQ(album->cover_media_id, cover->id);
  EXPECT_TRUE(cover->from_share);
  EXPECT_EQ(cover->owner_id, kAnn.id.Value());
  EXPECT_EQ(cover->file_name, "rome.jpg");
  // Pulled memberships must not look like local changes, so both are expected with dirty at 0.
  EXPECT_EQ(f_.library().Count("SELECT COUNT(*) FROM collection_media WHERE dirty = 0"), 2);
  EXPECT_EQ(f_.repo().FindUser(f_.ctx(), kBen.id.Value())->first_name, "Ben");
  // One new collection with two media gives three events, with the creation first. The ASSERT
  // keeps events[0] from being read out of an empty list.
  ASSERT_EQ(f_.collections().events.size(), 3u);
  EXPECT_EQ(f_.collections().events[0], "created " + std::to_string(album->id));
}

TEST_F(ReceivedSharePullTest, AShareThatDoesNotOpenIsPassedOverAndThePageGoesOn) {
  // The share that cannot be opened is seeded before the good one, so finding "Fine" locally shows
  // that the pull went on after the failure.
  const Share poison = Shared("Not for us", kAnn, std::nullopt, OtherDevice::Stranger());
  const Share fine = Shared("Fine");
  // The pull object is used directly because SyncReceivedShares does not return the counts. The
  // unreadable share is counted in both numbers: 2 records, 1 of them unreadable.
  ReceivedSharePull pull(f_.services(), f_.sync(), f_.collections());
  const auto counts = pull.PullShares(f_.ctx(), nullptr);
  ASSERT_TRUE(counts) << counts.error().Message();
  EXPECT_EQ(counts->records, 2);
  EXPECT_EQ(counts->unreadable, 1);
  EXPECT_FALSE(Local(poison));
  EXPECT_TRUE(Local(fine));
  EXPECT_THAT(f_.log().Text(),
              HasSubstr("msg=\"could not open received share\" id=" + poison.share.String()));
}

TEST_F(ReceivedSharePullTest, ChangedAndEndedSharesFollowAndAnUnchangedVersionStays) {
  const Share renamed = Shared("Old");
  const Share same = Shared("Same");
  const Share ended = Shared("Ended");
  ASSERT_TRUE(Pull());
  // Read now, because the row is gone after the second pull while the "deleted" event still names
  // its local id.
  const int64_t ended_id = Local(ended)->id;

  ChangeShare(renamed, [&](api::ReceivedShare& r) {
    // The new name is sealed with the collection's existing id and key, and the version is raised
    // so that the pull takes the change.
    r.cry_name = f_.device().SealCollection("New", renamed.collection, renamed.key).cry_name;
    r.collection_version = 2;
  });
  // Name and permission change here but collection_version does not, so the pull must keep the
  // stored "Same" and permission 1.
  ChangeShare(same, [&](api::ReceivedShare& r) {
    r.cry_name = f_.device().SealCollection("Other", same.collection, same.key).cry_name;
    r.permission = api::CollectionPermission::kViewOnly;
  });
  // An end is followed by status alone: the version is not raised, yet the local collection goes.
  ChangeShare(ended,
              [](api::ReceivedShare& r) { r.default_fields.status = api::ShareStatus::kEnded; });
  ASSERT_TRUE(Pull());
  EXPECT_EQ(Local(renamed)->name, "New");
  EXPECT_EQ(Local(renamed)->version, 2);
  EXPECT_EQ(Local(same)->name, "Same");
  EXPECT_EQ(Local(same)->permission, 1);
  EXPECT_FALSE(Local(ended));
  // ElementsAre matches the whole list, so this also shows that the share with the unchanged
  // version caused no event.
  EXPECT_THAT(f_.collections().events, ElementsAre("updated " + std::to_string(Local(renamed)->id),
                                                   "deleted " + std::to_string(ended_id)));
}

TEST_F(ReceivedSharePullTest, APageWhoseHandlingFailsComesAgainWhole) {
  const Share first = Shared("First");
  const Share second = Shared("Second");
  // The store refuses the second share of the page, once.
  f_.library().Exec(
      "CREATE TRIGGER refuse_second BEFORE INSERT ON collection WHEN NEW.name = 'Second'"
      " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_FALSE(Pull());
  // The row stored before the failure stays; the failed page is not undone as a whole.
  EXPECT_TRUE(Local(first));
  EXPECT_FALSE(Local(second));
  f_.library().Exec("DROP TRIGGER refuse_second");

  ASSERT_TRUE(Pull());
  EXPECT_TRUE(Local(second));
  // The page is handled again from its start, but "First" is already stored at the same version,
  // so just "Second" is reported as created.
  EXPECT_THAT(f_.collections().events, ElementsAre("created " + std::to_string(Local(second)->id)));
}

TEST_F(ReceivedSharePullTest, TwoPullsAtOnceRunOneAfterTheOther) {
  const Share share = Shared("Once");
  SharedMedium(share, "a.jpg");
  // The first page answers late: the second pull starts while the first waits for it.
  f_.fake().With([](FakeState& s) {
    s.faults.Add("GET", "/api/v1/sync/share/received", 1, {.delay = base::milliseconds(500)});
  });
  testing::RecordingCollectionObserver other;
  // Written by the racing thread, so it may be read only after join().
  base::Result<> first = base::Ok();
  std::thread racing([&] { first = f_.sync().SyncReceivedShares(f_.ctx(), other); });
  while (f_.fake().service().RequestCount() == 0) std::this_thread::yield();
  const base::Result<> second = f_.sync().SyncReceivedShares(f_.ctx(), f_.collections());
  racing.join();
  ASSERT_TRUE(first) << first.error().Message();
  ASSERT_TRUE(second) << second.error().Message();
  std::vector<std::string> paths;
  for (const auto& r : f_.fake().service().Requests()) paths.push_back(r.path);
  // Each run asks for shares and then media. Runs that overlapped could show two share requests in
  // a row instead of these two complete pairs.
  EXPECT_THAT(paths, ElementsAre("/api/v1/sync/share/received", "/api/v1/sync/share/media",
                                 "/api/v1/sync/share/received", "/api/v1/sync/share/media"));
  EXPECT_EQ(f_.library().Count("SELECT COUNT(*) FROM collection WHERE received_share = 1"), 1);
  EXPECT_EQ(f_.library().Count("SELECT COUNT(*) FROM media"), 1);
}

TEST_F(ReceivedSharePullTest, MediaLeaveTheirCollectionAndForeignOnesGoWithTheLast) {
  const Share a = Shared("A");
  const Share b = Shared("B");
  const api::ID in_both = SharedMedium(a, "both.jpg");
  SharedMedium(b, "both.jpg", kAnn, in_both);
  const api::ID only_a = SharedMedium(a, "only.jpg");
  const api::ID own = f_.Serve(f_.Meta("own.jpg", kSharedShot));
  // The own medium gets its row through the media stream first, with from_share false, before the
  // same id turns up in collection A.
  ASSERT_TRUE(f_.sync().SyncRemoteMediaChanges(f_.ctx(), nullptr, nullptr));
  SharedMedium(a, "own.jpg", kAnn, own);
  // Sealed with a key that is not the collection's, so this item cannot be opened. "after.jpg" is
  // seeded later to show that the stream continues past it.
  const api::ID poison = f_.fake().With([&](FakeState& s) {
    api::ReceivedShareMediaItem item = f_.device().SealSharedMedium(
        f_.Meta("bad.jpg", kSharedShot), s.NewId(), a.collection, api::testing::WrongKey(), kAnn);
    return s.received_share_media.Put(std::move(item), s.now).media.default_fields.id;
  });
  const api::ID after_poison = SharedMedium(b, "after.jpg");
  ASSERT_TRUE(Pull());
  EXPECT_FALSE(f_.Row(poison));
  EXPECT_TRUE(f_.Row(after_poison));
  EXPECT_THAT(f_.log().Text(), HasSubstr("msg=\"error decrypting received share media\""));
  // The own medium is not inserted again; it only joins the collection.
  EXPECT_FALSE(f_.Row(own)->from_share);
  EXPECT_TRUE(f_.repo().IsMediaInCollection(f_.ctx(), Local(a)->id, f_.Row(own)->id));

  // Local row ids are kept for the event check, since the row of only_a no longer exists after the
  // next pull.
  const int64_t own_row = f_.Row(own)->id;
  const int64_t only_row = f_.Row(only_a)->id;
  for (api::ID m : {in_both, only_a, own}) LeaveMedium(a, m);
  ASSERT_TRUE(Pull());
  EXPECT_TRUE(f_.Row(in_both));  // still in B
  // A medium that came from a share is deleted with its last collection; the account's own medium
  // stays even when no collection holds it.
  EXPECT_FALSE(f_.Row(only_a));
  EXPECT_TRUE(f_.Row(own));
  EXPECT_THAT(
      f_.collections().events,
      ElementsAre(
          "removed " + std::to_string(Local(a)->id) + " " + std::to_string(f_.Row(in_both)->id),
          "removed " + std::to_string(Local(a)->id) + " " + std::to_string(only_row),
          "removed " + std::to_string(Local(a)->id) + " " + std::to_string(own_row)));
  // An empty page writes its cursor too.
  const std::optional<std::string> cursor = f_.repo().GetSetting(f_.ctx(), kRemoteShareMediaCursor);
  ASSERT_TRUE(Pull());
  EXPECT_EQ(f_.repo().GetSetting(f_.ctx(), kRemoteShareMediaCursor), cursor);
}

}  // namespace
}  // namespace brendolax::sync
