/*
 * Runs the pull against the fixture's fake service and then compares what it left behind: the
 * local rows, the events the observer recorded, the counts and the stored cursor. The helpers put
 * or alter sealed collections in the fake as another device would, and Pull goes in by the public
 * entry, SyncRemoteCollections. The fake and the local library each have a clock of their own, so
 * a test about which change is later has to move both. One key seals each collection the helpers
 * make, which lets a test seal a record again under a new name.
 */
#include "core/sync/collection_pull.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/sync/testing/sync_fixture.h"

namespace brendolax::sync {
namespace {

using api::testing::FakeState;
using api::testing::OtherDevice;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const base::Time kCoverShot = base::Time::FromUnix(1'700'000'000);

class CollectionPullTest : public ::testing::Test {
 protected:
  // Shared by all collections of a test, so a changed record can be sealed anew with it and still
  // open with the key the local row holds.
  const crypto::Bytes key_ = api::testing::NewCollectionKey();

  // A collection another device made; its service id.
  api::ID Remote(const std::string& name, std::optional<api::ID> cover = std::nullopt,
                 const OtherDevice& device = OtherDevice()) {
    return f_.fake().With([&](FakeState& s) {
      api::Collection c = device.SealCollection(name, s.NewId(), key_);
      c.cover_media_id = cover;
      return s.collections.Put(std::move(c), s.now).default_fields.id;
    });
  }
  // The callback may replace the whole record: after one Change the service's version is 2 even
  // where the callback assigned a freshly sealed collection.
  void Change(api::ID id, const std::function<void(api::Collection&)>& change) {
    f_.fake().With([&](FakeState& s) { s.collections.Change({id.Value(), 0}, s.now, change); });
  }
  // Finds a row deleted here but not pushed yet as well, with state 1; the result is empty only
  // when no row carries the service id.
  std::optional<db::Collection> Local(api::ID id) {
    return f_.repo().FindCollectionByRemoteId(f_.ctx(), id.String());
  }
  base::Result<PullCounts> Pull(const CountProgress& progress = nullptr) {
    return f_.sync().SyncRemoteCollections(f_.ctx(), f_.collections(), progress);
  }
  std::optional<std::string> Cursor() {
    return f_.repo().GetSetting(f_.ctx(), kRemoteCollectionCursor);
  }

  testing::SyncFixture f_;
};

TEST_F(CollectionPullTest, NewCollectionsAreStoredOpenedAndAnUnreadableOneIsPassedOver) {
  const api::ID cover = f_.Serve(f_.Meta("cover.jpg", kCoverShot));
  // The medium has to be local before the collections are pulled, since the cover arrives as a
  // service id and is stored as the local row's id.
  ASSERT_TRUE(f_.sync().SyncRemoteMediaChanges(f_.ctx(), nullptr, nullptr));
  const api::ID trips = Remote("Trips|||Rome", cover);
  const api::ID poison = Remote("Not ours", std::nullopt, OtherDevice::Stranger());
  // Two edge cases in one record: an empty name, which is valid and not the same as unreadable,
  // and a cover no local medium matches, which leaves the cover empty and does not stop the
  // collection.
  const api::ID unnamed = Remote("", api::ID(12345));
  // Created and deleted before this device ever pulled, so it is read and counted but gives
  // neither a row nor an event.
  const api::ID gone = Remote("Gone");
  Change(gone,
         [](api::Collection& c) { c.default_fields.status = api::CollectionStatus::kDeleted; });

  std::vector<int64_t> progress;
  const auto counts = Pull([&](int64_t n) { progress.push_back(n); });
  ASSERT_TRUE(counts) << counts.error().Message();
  // The default collection is in the page too.
  EXPECT_EQ(counts->records, 5);
  // Only the collection the stranger sealed. Of the five records the default one, the deleted one
  // and this one store nothing, which leaves two creations and so the progress calls 1 and 2.
  EXPECT_EQ(counts->unreadable, 1);
  EXPECT_THAT(progress, ElementsAre(1, 2));
  EXPECT_THAT(f_.log().Text(),
              HasSubstr("msg=\"could not open remote collection\" id=" + poison.String()));

  const auto stored = Local(trips);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, "Trips|||Rome");
  EXPECT_EQ(stored->key, key_);
  EXPECT_EQ(stored->cover_media_id, f_.Row(cover)->id);
  EXPECT_EQ(stored->version, 1);
  EXPECT_EQ(stored->dirty, 0);
  ASSERT_TRUE(Local(unnamed));
  EXPECT_EQ(Local(unnamed)->name, "");
  EXPECT_EQ(Local(unnamed)->cover_media_id, std::nullopt);
  EXPECT_FALSE(Local(gone));
  EXPECT_FALSE(Local(poison));
  EXPECT_FALSE(Local(f_.account().default_collection_id));
  EXPECT_THAT(f_.collections().events,
              ElementsAre("created " + std::to_string(stored->id),
                          "created " + std::to_string(Local(unnamed)->id)));
  // The cursor moved although one record did not open; otherwise that record would come back with
  // each pull.
  EXPECT_TRUE(Cursor().has_value() && !Cursor()->empty());
}

TEST_F(CollectionPullTest, ChangesAndDeletionsFollowAndAnUnchangedVersionChangesNothing) {
  const api::ID renamed = Remote("Old");
  const api::ID deleted = Remote("Deleted");
  const api::ID same = Remote("Same");
  ASSERT_TRUE(Pull());
  const int64_t renamed_id = Local(renamed)->id;
  const int64_t deleted_id = Local(deleted)->id;
  // Drops the three creations of the first pull, so that the last check sees only what the second
  // one reports.
  f_.collections().events.clear();

  Change(renamed,
         [&](api::Collection& c) { c = f_.device().SealCollection("New", renamed, key_); });
  Change(deleted,
         [](api::Collection& c) { c.default_fields.status = api::CollectionStatus::kDeleted; });
  // The same version with another name: nothing to take.
  f_.fake().With([&](FakeState& s) {
    // The time is moved five seconds on while the version stays. A pull that compared times alone
    // would take the name "Other"; that "Same" remains shows that the version decides.
    api::Collection c = *s.collections.Get({same.Value(), 0});
    c.cry_name = f_.device().SealCollection("Other", same, key_).cry_name;
    c.default_fields.updated_at = s.now.Add(base::seconds(5));
    s.collections.PutAsIs(std::move(c));
  });
  ASSERT_TRUE(Pull());
  EXPECT_EQ(Local(renamed)->name, "New");
  EXPECT_EQ(Local(renamed)->version, 2);
  EXPECT_FALSE(Local(deleted));
  EXPECT_EQ(Local(same)->name, "Same");
  EXPECT_THAT(f_.collections().events, ElementsAre("updated " + std::to_string(renamed_id),
                                                   "deleted " + std::to_string(deleted_id)));
}

// Changes made here and not pushed yet meet the service's: the later change of the
// collection wins whole, and a deletion made here stays whatever came after it.
TEST_F(CollectionPullTest, ALocalChangeNotPushedYetAndTheServicesSettleByTheLaterOne) {
  const api::ID older_here = Remote("A");
  const api::ID later_here = Remote("B");
  const api::ID deleted_here = Remote("C");
  ASSERT_TRUE(Pull());
  f_.collections().events.clear();
  const auto rename_here = [&](api::ID id, const std::string& name) {
    ASSERT_TRUE(f_.repo().SetCollectionName(f_.ctx(), name, Local(id)->id));
  };
  // The times, counted from the start: A is renamed and C deleted here at 10 seconds, the service
  // changes all three at 20, and B is renamed here at 30. So the service is later for A, this
  // device is later for B, and C's deletion stays although the service's change came after it.
  f_.library().clock().Advance(base::seconds(10));
  rename_here(older_here, "A here");
  ASSERT_TRUE(f_.repo().DeleteCollection(f_.ctx(), *Local(deleted_here)));
  f_.fake().With([](FakeState& s) { s.now = s.now.Add(base::seconds(20)); });
  for (const api::ID id : {older_here, later_here, deleted_here}) {
    Change(id, [&](api::Collection& c) { c = f_.device().SealCollection("there", id, key_); });
  }
  f_.library().clock().Advance(base::seconds(20));
  rename_here(later_here, "B here");
  ASSERT_TRUE(Pull());

  const db::Collection a = *Local(older_here);
  EXPECT_EQ(std::tuple(a.name, a.dirty, a.version), std::tuple("there", 0, 2));
  const db::Collection b = *Local(later_here);
  // B keeps its own name and stays dirty but takes the service's version 2. The next update sends
  // the row's version, and with 1 the service would refuse it as outdated.
  EXPECT_EQ(std::tuple(b.name, b.dirty, b.version), std::tuple("B here", 1, 2));
  const db::Collection c = *Local(deleted_here);
  EXPECT_EQ(std::tuple(c.state, c.dirty, c.version), std::tuple(1, 1, 2));
  // Only A changed for the screens; B and C look as they did before the pull.
  EXPECT_THAT(f_.collections().events, ElementsAre("updated " + std::to_string(a.id)));
}

// Ends the pull's context once it has reported a new collection.
class CancellingObserver : public testing::RecordingCollectionObserver {
 public:
  explicit CancellingObserver(base::CancelFunc cancel) : cancel_(std::move(cancel)) {}
  // The event is recorded before the cancel, so the context ends between this collection and the
  // next one of the same page.
  void OnCollectionCreated(int64_t id) override {
    RecordingCollectionObserver::OnCollectionCreated(id);
    cancel_();
  }

 private:
  base::CancelFunc cancel_;
};

TEST_F(CollectionPullTest, OnePageAPullAndAFailedStoreKeepsThePage) {
  const api::ID first = Remote("First");
  const api::ID second = Remote("Second");
  const api::ID third = Remote("Third");
  f_.fake().With([](FakeState& s) { s.page_cap = 2; });  // the default collection and First
  ASSERT_TRUE(Pull());
  EXPECT_TRUE(Local(first));
  EXPECT_FALSE(Local(second));
  EXPECT_EQ(f_.Requests().size(), 1u);

  // The store fails after Second (the pull's context ends): the page comes again.
  const std::optional<std::string> cursor = Cursor();
  // The page now holds Second and Third. Second is stored and reported, the context ends, and the
  // failure on Third has to leave the cursor where it was.
  auto cancellable = base::WithCancel(f_.ctx());
  CancellingObserver cancelling(cancellable.cancel);
  EXPECT_FALSE(f_.sync().SyncRemoteCollections(cancellable.ctx, cancelling, nullptr));
  EXPECT_TRUE(Local(second));
  EXPECT_FALSE(Local(third));
  EXPECT_EQ(Cursor(), cursor);
  ASSERT_TRUE(Pull());
  EXPECT_TRUE(Local(third));
  // Second is missing here because its creation went to the cancelling observer, and when the page
  // came again its row already had that version, so nothing was reported twice.
  EXPECT_THAT(f_.collections().events, ElementsAre("created " + std::to_string(Local(first)->id),
                                                   "created " + std::to_string(Local(third)->id)));
}

}  // namespace
}  // namespace brendolax::sync
