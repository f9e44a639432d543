/*
 * Runs the membership pull against a fake service and checks the stored rows, the events the
 * observer gets, the log and the waiting list. The helpers play the other device: they put
 * collections, media and memberships on the service, and pull the first two unless a test wants
 * them missing. A membership put there has no local effect until the next pull. Tests that need a
 * local change make it through the repository, and whether it is pushed before the next pull
 * decides which side wins.
 */
#include "core/sync/membership_pull.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/sync/collection_pull.h"
#include "core/sync/testing/sync_fixture.h"

namespace brendolax::sync {
namespace {

using api::CollectionMediaKeyStatus;
using api::testing::FakeState;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Given to all media of these tests; no expectation depends on the value.
const base::Time kMemberShot = base::Time::FromUnix(1'690'000'000);

class MembershipPullTest : public ::testing::Test {
 protected:
  // A collection of another device, pulled; its service id.
  api::ID Album(const std::string& name) {
    const api::ID id = f_.fake().With([&](FakeState& s) {
      return s.collections
          .Put(f_.device().SealCollection(name, s.NewId(), api::testing::NewCollectionKey()), s.now)
          .default_fields.id;
    });
    EXPECT_TRUE(f_.sync().SyncRemoteCollections(f_.ctx(), f_.collections(), nullptr));
    return id;
  }
  // A medium of another device, pulled unless `pull` is false; its service id.
  api::ID Medium(const std::string& name, bool pull = true) {
    const api::ID id = f_.Serve(f_.Meta(name, kMemberShot));
    if (pull) {
      EXPECT_TRUE(f_.sync().SyncRemoteMediaChanges(f_.ctx(), nullptr, nullptr));
    }
    return id;
  }
  // Only puts the record on the service. Calling it again for the same pair makes the next pull
  // receive that membership once more.
  void Member(api::ID album, api::ID medium,
              CollectionMediaKeyStatus status = CollectionMediaKeyStatus::kMember) {
    f_.fake().With([&](FakeState& s) {
      s.memberships.Put({.media_id = medium, .collection_id = album, .status = status}, s.now);
    });
  }
  // The collection must have been pulled already: the lookup result is dereferenced unchecked.
  int64_t LocalAlbum(api::ID id) {
    return f_.repo().FindCollectionByRemoteId(f_.ctx(), id.String())->id;
  }
  std::optional<db::CollectionMedium> Stored(api::ID album, api::ID medium) {
    return f_.repo().GetCollectionMedia(f_.ctx(), LocalAlbum(album), f_.Row(medium)->id);
  }
  base::Result<int64_t> Pull() {
    // Cleared first, so that a test sees the events of its latest pull alone.
    f_.collections().events.clear();
    return f_.sync().SyncRemoteCollectionMedia(f_.ctx(), f_.collections(), nullptr);
  }
  // Builds the text of an expected event from local ids, not service ids, such as "added 2 5" for
  // collection 2 and medium 5. Both must be local by then.
  std::string Event(std::string_view what, api::ID album, api::ID medium) {
    return std::string(what) + " " + std::to_string(LocalAlbum(album)) + " " +
           std::to_string(f_.Row(medium)->id);
  }

  testing::SyncFixture f_;
};

TEST_F(MembershipPullTest, MembershipsAreStoredCleanAndReportedPageByPage) {
  const api::ID album = Album("Album");
  const api::ID a = Medium("a.jpg");
  const api::ID b = Medium("b.jpg");
  Member(album, a);
  Member(album, b, CollectionMediaKeyStatus::kRemoved);
  // Four records at two a page make two pages, which is why progress below reads 2 and then 4.
  f_.fake().With([](FakeState& s) { s.page_cap = 2; });
  f_.collections().events.clear();

  std::vector<int64_t> progress;
  const auto total = f_.sync().SyncRemoteCollectionMedia(f_.ctx(), f_.collections(),
                                                         [&](int64_t n) { progress.push_back(n); });
  ASSERT_TRUE(total) << total.error().Message();
  // Both media are in the default collection too: passed over, and counted.
  EXPECT_EQ(*total, 4);
  EXPECT_THAT(progress, ElementsAre(2, 4));
  EXPECT_THAT(f_.collections().events,
              ElementsAre(Event("added", album, a), Event("removed", album, b)));
  EXPECT_EQ(Stored(album, a)->state, 0);
  EXPECT_EQ(Stored(album, a)->dirty, 0);
  EXPECT_EQ(Stored(album, a)->version, 1);
  // A removal another device made is not sent back: it could undo an addition made
  // there since.
  EXPECT_EQ(Stored(album, b)->state, 1);
  EXPECT_EQ(Stored(album, b)->dirty, 0);
  // One row for the addition and one for the removal; the two default memberships left none.
  EXPECT_EQ(f_.library().Count("SELECT COUNT(*) FROM collection_media"), 2);
}

TEST_F(MembershipPullTest, ReceivingAMembershipAgainReportsOnlyAChange) {
  const api::ID album = Album("Album");
  const api::ID a = Medium("a.jpg");
  Member(album, a);
  ASSERT_TRUE(Pull());
  Member(album, a);  // again, active
  ASSERT_TRUE(Pull());
  EXPECT_THAT(f_.collections().events, IsEmpty());

  ASSERT_TRUE(f_.repo().RemoveMediaFromCollection(f_.ctx(), LocalAlbum(album), f_.Row(a)->id));
  // The push has to come before the next pull. Were the removal still unpushed, the pull would
  // keep it and tell nothing, as the last part of this test shows.
  ASSERT_TRUE(f_.sync().SyncLocalCollectionChanges(f_.ctx()));
  Member(album, a);  // added again elsewhere after the removal here
  ASSERT_TRUE(Pull());
  EXPECT_THAT(f_.collections().events, ElementsAre(Event("added", album, a)));
  EXPECT_EQ(Stored(album, a)->state, 0);

  // A removal here not pushed yet stays, whatever the service sends meanwhile.
  ASSERT_TRUE(f_.repo().RemoveMediaFromCollection(f_.ctx(), LocalAlbum(album), f_.Row(a)->id));
  Member(album, a);
  ASSERT_TRUE(Pull());
  EXPECT_THAT(f_.collections().events, IsEmpty());
  EXPECT_EQ(Stored(album, a)->state, 1);
  EXPECT_EQ(Stored(album, a)->dirty, 1);
}

TEST_F(MembershipPullTest, AMembershipWaitsForItsMediumAndItsCollection) {
  const api::ID album = Album("Album");
  const api::ID early = Medium("early.jpg");
  const api::ID late = Medium("late.jpg", /*pull=*/false);
  Member(album, late);
  // Put on the service directly because Album would also pull it, and this collection has to be
  // missing at the first pull. So one membership lacks its medium and the other its collection.
  const api::ID later_album = f_.fake().With([&](FakeState& s) {
    return s.collections
        .Put(f_.device().SealCollection("Later", s.NewId(), api::testing::NewCollectionKey()),
             s.now)
        .default_fields.id;
  });
  Member(later_album, early);
  ASSERT_TRUE(Pull());
  EXPECT_THAT(f_.collections().events, IsEmpty());
  EXPECT_THAT(f_.log().Text(),
              HasSubstr("keeping cmk-pair until its collection and media are local"));

  // The next sync brings the medium and the collection first, then the memberships.
  ASSERT_TRUE(f_.sync().SyncRemoteMediaChanges(f_.ctx(), nullptr, nullptr));
  ASSERT_TRUE(f_.sync().SyncRemoteCollections(f_.ctx(), f_.collections(), nullptr));
  ASSERT_TRUE(Pull());
  // Both come from the retry of the waiting list, which goes through the map by collection service
  // id, hence this order.
  EXPECT_THAT(f_.collections().events,
              ElementsAre(Event("added", album, late), Event("added", later_album, early)));
  EXPECT_EQ(f_.repo().GetSetting(f_.ctx(), kWaitingCollectionMedia), "");
}

TEST_F(MembershipPullTest, AMembershipWhoseMediumNeverComesIsGivenUp) {
  const api::ID album = Album("Album");
  // An id with no medium behind it, so no media pull could ever bring it.
  const api::ID missing = f_.fake().With([](FakeState& s) { return s.NewId(); });
  Member(album, missing);
  ASSERT_TRUE(Pull());
  // The pull above stored the membership with a count of 0; these ten raise it to 10, which is
  // still within the limit.
  for (int i = 0; i < kMembershipWaitPulls; ++i) ASSERT_TRUE(Pull());
  EXPECT_THAT(f_.log().Text(), Not(HasSubstr("received unknown cmk-pair")));
  EXPECT_THAT(f_.repo().GetSetting(f_.ctx(), kWaitingCollectionMedia), Not(""));
  // The eleventh retry goes over the limit. The album was pulled at the start, so the message
  // names the medium as the missing side.
  ASSERT_TRUE(Pull());
  EXPECT_THAT(f_.log().Text(),
              HasSubstr("msg=\"received unknown cmk-pair because media is missing\" collectionId=" +
                        album.String() + " mediaId=" + missing.String()));
  EXPECT_EQ(f_.repo().GetSetting(f_.ctx(), kWaitingCollectionMedia), "");
}

}  // namespace
}  // namespace brendolax::sync
