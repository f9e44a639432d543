/*
 * Exercises Collections against a fixture that supplies the repository, the observer hub and the
 * logger. A test prepares rows through the fixture, which tells no observer, then calls the
 * operation and compares the stored rows, the recorded observer calls and the log text. Taking the
 * recorded calls also empties them, so a later check sees what happened since the last take. Time
 * comes from the fixture's clock, which tests advance by hand to put memberships and updates in a
 * definite order.
 */
#include "core/sharing/collections.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/sharing/testing/sharing_fixture.h"

namespace brendolax::sharing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class CollectionsTest : public ::testing::Test {
 protected:
  // A membership made a second after the one before, so that "latest" is well
  // defined.
  void Member(int64_t collection, int64_t medium) {
    f_.store().clock().Advance(std::chrono::seconds(1));
    f_.Member(collection, medium);
  }

  const base::Context ctx_;
  testing::SharingFixture f_;
  // Declared after f_ because it is built from the fixture's repository, hub and logger; it is
  // also destroyed first, so the hub outlives it.
  Collections c_{f_.repo_ptr(), f_.hub(), f_.logger()};
};

// No collection 12345 was made, so the success also shows that an empty list is accepted without
// the collection having to exist.
TEST_F(CollectionsTest, AddingNothingOnlyWarns) {
  ASSERT_TRUE(c_.AddToCollection(ctx_, 12345, {}));
  EXPECT_THAT(f_.log().Text(), HasSubstr("adding media to collection with invalid id-list"));
  EXPECT_THAT(f_.calls().Take(), IsEmpty());
}

// The three media stand for the three cases of an addition: an active membership, a removed one
// and none at all.
TEST_F(CollectionsTest, AddingSkipsMembersRevivesRemovedAndMakesTheFirstAddedTheCover) {
  const int64_t c = f_.Own("Trips");
  const int64_t member = f_.Medium(), removed = f_.Medium(), fresh = f_.Medium();
  f_.Member(c, member);
  f_.Member(c, removed);
  // State 1 marks a membership as removed while its row stays, so adding the medium again has to
  // turn the row back to 0 and mark it dirty for the push.
  ASSERT_TRUE(f_.repo().SetCollectionMediaState(ctx_, c, removed, 1));
  const int64_t ids[] = {member, removed, fresh};
  ASSERT_TRUE(c_.AddToCollection(ctx_, c, ids));
  // The medium that was already a member is missing from the calls, and the collection update
  // comes once, after the additions, not once per medium.
  EXPECT_THAT(f_.calls().Take(),
              ElementsAre("obs OnMediaAdded " + std::to_string(c) + " " + std::to_string(removed),
                          "obs OnMediaAdded " + std::to_string(c) + " " + std::to_string(fresh),
                          "obs OnCollectionUpdated " + std::to_string(c)));
  EXPECT_THAT(f_.log().Text(), HasSubstr("media is already part of the album"));
  EXPECT_EQ(f_.Membership(c, removed)->state, 0);
  EXPECT_EQ(f_.Membership(c, removed)->dirty, 1);
  // The existing member is listed first but this call did not add it, so the expected cover is the
  // revived medium, the first one that changed.
  EXPECT_EQ(f_.Row(c).cover_media_id, removed);

  // A collection with a cover keeps it.
  const int64_t later = f_.Medium();
  const int64_t more[] = {later};
  ASSERT_TRUE(c_.AddToCollection(ctx_, c, more));
  EXPECT_EQ(f_.Row(c).cover_media_id, removed);
}

TEST_F(CollectionsTest, AMissingFirstMediumDoesNotFailTheAdditionOfTheOthers) {
  const int64_t c = f_.Own("Trips");
  const int64_t real = f_.Medium();
  // No medium has id 424242. It stands first so that a cover taken blindly from the head of the
  // list would show up here.
  const int64_t ids[] = {424242, real};
  ASSERT_TRUE(c_.AddToCollection(ctx_, c, ids));
  EXPECT_EQ(f_.Row(c).cover_media_id, real);
}

// One missing medium is skipped, but when none of the list ends up in the collection the call
// fails, with the same text SetCollectionCover gives for a non-member.
TEST_F(CollectionsTest, AddingOnlyMissingMediaFailsWithTheCollectionId) {
  const int64_t c = f_.Own("Trips");
  const int64_t ids[] = {424242, 424243};
  auto added = c_.AddToCollection(ctx_, c, ids);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().Message(), "item is not part of the collection: " + std::to_string(c));
}

TEST_F(CollectionsTest, ReadOnlySharesRefuseChangesAndWritableOnesKeepForeignMedia) {
  // The second argument is the share's recorded permission: 0 makes it read only, 1 lets media be
  // added and removed.
  const int64_t read_only = f_.Received("Theirs", 0);
  const int64_t writable = f_.Received("Ours too", 1);
  // Ownership is judged against this stored id. Without it both media would count as foreign, and
  // the removal below would leave r1 in place too.
  ASSERT_TRUE(f_.repo().SetSetting(ctx_, "accountId", "5"));
  const int64_t mine = f_.Medium("r1", 5), theirs = f_.Medium("r2", 99);
  f_.Member(read_only, theirs);
  const int64_t ids[] = {mine, theirs};

  EXPECT_EQ(c_.AddToCollection(ctx_, read_only, ids).error().Message(),
            "cannot add media to read-only collection: " + std::to_string(read_only));
  EXPECT_EQ(c_.RemoveFromCollection(ctx_, read_only, ids).error().Message(),
            "cannot remove media from read-only collection: " + std::to_string(read_only));
  // Unlike adding and removing, this refusal is no error, so the log line and the unchanged row
  // are what reveal it.
  ASSERT_TRUE(c_.SetCollectionCover(ctx_, read_only, theirs));
  EXPECT_THAT(f_.log().Text(), HasSubstr("cannot set cover on read-only"));
  EXPECT_EQ(f_.Row(read_only).cover_media_id, std::nullopt);
  EXPECT_EQ(f_.Membership(read_only, theirs)->state, 0);

  ASSERT_TRUE(c_.AddToCollection(ctx_, writable, ids));
  // The call succeeds although it removes one medium of the two: owner 5 matches the account,
  // owner 99 does not, so that membership keeps state 0.
  ASSERT_TRUE(c_.RemoveFromCollection(ctx_, writable, ids));
  EXPECT_EQ(f_.Membership(writable, mine)->state, 1);
  EXPECT_EQ(f_.Membership(writable, theirs)->state, 0);
  EXPECT_THAT(f_.log().Text(), HasSubstr("cannot remove foreign media from shared"));
}

TEST_F(CollectionsTest, RemovingTheCoverPicksTheLatestRemainingMember) {
  const int64_t c = f_.Own("Trips");
  const int64_t a = f_.Medium(), b = f_.Medium(), cover = f_.Medium();
  Member(c, a);
  Member(c, b);
  Member(c, cover);
  ASSERT_TRUE(c_.SetCollectionCover(ctx_, c, cover));
  // Discards the calls made so far, so that the list checked below holds the removal's alone.
  f_.calls().Take();

  const int64_t first[] = {cover};
  ASSERT_TRUE(c_.RemoveFromCollection(ctx_, c, first));
  // Member made a, b and cover one second apart, so with the cover gone b is the latest.
  EXPECT_EQ(f_.Row(c).cover_media_id, b);
  EXPECT_THAT(f_.calls().Take(),
              ElementsAre("obs OnMediaRemoved " + std::to_string(c) + " " + std::to_string(cover),
                          "obs OnCollectionUpdated " + std::to_string(c)));

  // Without another active member the cover stays where it was.
  const int64_t rest[] = {a, b};
  ASSERT_TRUE(c_.RemoveFromCollection(ctx_, c, rest));
  EXPECT_EQ(f_.Row(c).cover_media_id, b);
}

// The removal writes no membership row for the stranger, yet observers hear of it. No collection
// update follows, as the cover was not touched.
TEST_F(CollectionsTest, RemovingANonMemberChangesNothingButIsStillTold) {
  const int64_t c = f_.Own("Trips");
  const int64_t stranger = f_.Medium();
  const int64_t ids[] = {stranger};
  ASSERT_TRUE(c_.RemoveFromCollection(ctx_, c, ids));
  EXPECT_EQ(f_.Membership(c, stranger), std::nullopt);
  EXPECT_THAT(f_.calls().Take(), ElementsAre("obs OnMediaRemoved " + std::to_string(c) + " " +
                                             std::to_string(stranger)));
}

TEST_F(CollectionsTest, CoverOfANonMemberFailsWithTheCollectionId) {
  const int64_t c = f_.Own("Trips");
  EXPECT_EQ(c_.SetCollectionCover(ctx_, c, f_.Medium()).error().Message(),
            "item is not part of the collection: " + std::to_string(c));
  // An unknown collection is reported as such, not as a missing membership.
  EXPECT_EQ(c_.SetCollectionCover(ctx_, 999, 1).error().Message(), "collection not found: 999");
}

TEST_F(CollectionsTest, RenamingKeepsTheFolderAndReceivedSharesRefuseIt) {
  // The last part after the separator is the title and what precedes it is the folder path, so
  // renaming to Roma replaces Rome and leaves Trips.
  const int64_t own = f_.Own("Trips|||Rome");
  const int64_t shared = f_.Received("Theirs", 1);
  // Moves the clock away from the creation time; otherwise the check of updated_at would pass even
  // if renaming left it alone.
  f_.store().clock().Advance(std::chrono::hours(1));
  ASSERT_TRUE(c_.SetCollectionTitle(ctx_, own, "Roma"));
  EXPECT_EQ(f_.Row(own).name, "Trips|||Roma");
  EXPECT_EQ(c_.GetCollection(ctx_, own)->updated_at, f_.store().clock().Now().FormatRFC3339(0));
  EXPECT_EQ(c_.SetCollectionTitle(ctx_, shared, "Mine").error().Message(),
            "cannot rename received share");
  // The second update belongs to the refused rename of the share.
  EXPECT_THAT(f_.calls().Take(), ElementsAre("obs OnCollectionUpdated " + std::to_string(own),
                                             "obs OnCollectionUpdated " + std::to_string(shared)));
}

// A collection not on the service yet waits for the push too: its creation may have
// reached the service without an answer.
TEST_F(CollectionsTest, DeletingMarksEveryRowForThePush) {
  // An id without a row fails before any observer is told.
  EXPECT_EQ(c_.DeleteCollection(ctx_, 999).error().Message(), "collection not found: 999");
  EXPECT_THAT(f_.calls().Take(), IsEmpty());

  const int64_t local = f_.Own("Local");
  const int64_t synced = f_.Synced("Synced", "77");
  ASSERT_TRUE(c_.DeleteCollection(ctx_, local));
  ASSERT_TRUE(c_.DeleteCollection(ctx_, synced));
  // Deleting leaves both rows at state 1, where the listing no longer shows them but a lookup by
  // id still does.
  EXPECT_EQ(f_.Row(local).state, 1);
  EXPECT_EQ(f_.Row(synced).state, 1);
  EXPECT_THAT(*c_.GetCollections(ctx_), IsEmpty());
  EXPECT_EQ(c_.GetCollection(ctx_, synced)->full_name, "Synced");
}

TEST_F(CollectionsTest, OneCollectionShowsAnOldCoverBesideItsFourLatestAndListsCapAtFour) {
  const int64_t c = f_.Own("Trips|||Rome");
  const int64_t cover = f_.Medium();
  Member(c, cover);
  // Each of these four is newer than the cover, which pushes it out of the four latest.
  for (int i = 0; i < 4; ++i) Member(c, f_.Medium());
  ASSERT_TRUE(c_.SetCollectionCover(ctx_, c, cover));

  const Collection one = *c_.GetCollection(ctx_, c);
  // Four latest members plus the older cover make five. The listing below stops at four with the
  // cover in front, which leaves room for three others; item_count stays 5 in both.
  EXPECT_EQ(one.cover_media_ids.size(), 5);
  EXPECT_EQ(one.cover_media_ids.front(), cover);
  EXPECT_EQ(one.name, "Rome");
  EXPECT_EQ(one.full_name, "Trips|||Rome");
  EXPECT_EQ(one.item_count, 5);

  const CollectionList list = *c_.GetCollections(ctx_);
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].cover_media_ids.size(), 4);
  EXPECT_EQ(list[0].cover_media_ids.front(), cover);
  EXPECT_EQ(list[0].item_count, 5);
}

TEST_F(CollectionsTest, ListingsShowHighestIdFirstWithOwnersAndWritableLeavesOutReadOnly) {
  // Nothing follows the separator, so the title part is empty.
  const int64_t own = f_.Own("Trips|||");
  const int64_t read_only = f_.Received("Theirs", 0);
  const CollectionList all = *c_.GetCollections(ctx_);
  ASSERT_EQ(all.size(), 2);
  // The share was made after the own collection and so has the higher id.
  EXPECT_EQ(all[0].id, read_only);
  EXPECT_TRUE(all[0].read_only);
  EXPECT_EQ(all[0].created_by, (User{99, "Olga", "Owner"}));
  EXPECT_EQ(all[1].id, own);
  EXPECT_EQ(all[1].name, "");  // a folder placeholder
  EXPECT_EQ(all[1].created_by, std::nullopt);
  const CollectionList writable = *c_.GetWriteableCollections(ctx_);
  ASSERT_EQ(writable.size(), 1);
  EXPECT_EQ(writable[0].id, own);
}

TEST_F(CollectionsTest, CreatingStoresTheNameAndTellsTheObservers) {
  // The zero time is replaced by the clock's current time, which the stored updated_at must equal.
  const Collection made = *c_.CreateCollectionWithTimestamp(ctx_, "Trips|||Rome", base::Time());
  // The returned record carries the title part, not the whole stored name.
  EXPECT_EQ(made.name, "Rome");
  EXPECT_THAT(made.cover_media_ids, IsEmpty());
  EXPECT_EQ(f_.Row(made.id).updated_at, f_.store().clock().Now());
  EXPECT_EQ(f_.Row(made.id).key->size(), 32);
  EXPECT_EQ(f_.Row(made.id).dirty, 1);
  EXPECT_THAT(f_.calls().Take(), ElementsAre("obs OnCollectionCreated " + std::to_string(made.id)));
  EXPECT_EQ(Collections::CollectionQuery(42), "builtin:collection:42");
}

TEST_F(CollectionsTest, ImportingSkipsExistingNamesButNotTwinsOfOneCall) {
  f_.Own("Old");
  const base::Time t = base::Time::FromUnix(1700000000);
  const LocalCollectionInfo infos[] = {{"Old", t}, {"New", t}, {"New", t}};
  ASSERT_TRUE(c_.InsertNewCollections(ctx_, infos));
  // Old is skipped because it existed before the call. Both entries named New pass, since neither
  // is held against the other: 1 + 2 = 3.
  EXPECT_EQ(c_.GetCollections(ctx_)->size(), 3);
  EXPECT_THAT(f_.calls().Take(), IsEmpty());
}

}  // namespace
}  // namespace brendolax::sharing
