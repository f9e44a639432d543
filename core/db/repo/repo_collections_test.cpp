/*
 * Runs the collection and membership calls of the repository against the store of a RepoFixture
 * and reads the rows back through the same repository. CollectionsTest gives each test a fresh
 * store, and its helpers make a collection as a local one, one known to the service, or a share
 * received from another user; many cases turn on that difference. Time comes from the fixture's
 * clock, which tests advance by hand to decide which of two changes is the later. One test writes
 * SQL directly to store a value the repository would not.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/db/repo/repo.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Built on first use and then shared, which avoids depending on the order in which globals are
// initialized.
const base::Context& Ctx() {
  static const base::Context ctx = base::Context::Background();
  return ctx;
}

// No test here compares keys, so one value serves all collections.
const Bytes kKey(32, 7);

// The helpers return values, and ASSERT macros work only in functions returning void. They
// therefore record a failure with EXPECT and hand back an empty Collection, after which the test
// goes on.
class CollectionsTest : public ::testing::Test {
 protected:
  // Starts dirty, without an id from the service, and with the clock's current time.
  Collection Local(const std::string& name) {
    auto c = f_.repo().InsertNewCollection(Ctx(), name, kKey, std::nullopt);
    EXPECT_TRUE(c) << c.error().Message();
    return c.value_or(Collection{});
  }

  // A row that has its service id from the start, as if it had been pulled.
  Collection Pushed(const std::string& name, const std::string& remote_id) {
    auto c = f_.repo().InsertRemoteCollection(
        Ctx(), {.name = name, .remote_id = remote_id, .key = kKey, .updated_at = f_.clock().Now()});
    EXPECT_TRUE(c) << c.error().Message();
    return c.value_or(Collection{});
  }

  // Every call inserts the same owner, so a test that makes two shares relies on InsertUser
  // accepting an id that exists. Permission 0 makes a share read only, 1 makes it writable.
  Collection Share(const std::string& name, const std::string& remote_id, int64_t permission) {
    EXPECT_TRUE(f_.repo().InsertUser(Ctx(), 900, "Ada", "Lovelace"));
    auto c = f_.repo().InsertReceivedShare(Ctx(), {.collection = {.name = name,
                                                                  .remote_id = remote_id,
                                                                  .key = kKey,
                                                                  .updated_at = f_.clock().Now()},
                                                   .owner_id = 900,
                                                   .permission = permission,
                                                   .share_id = "s" + remote_id});
    EXPECT_TRUE(c) << c.error().Message();
    return c.value_or(Collection{});
  }

  // Also finds deleted collections, which the lists leave out, so tests can inspect a row after
  // DeleteCollection.
  Collection Stored(int64_t id) {
    auto c = f_.repo().GetCollectionById(Ctx(), id);
    EXPECT_TRUE(c) << id;
    return c ? c->collection : Collection{};
  }

  // Goes through the fixture's library and not the repository, which lets a test choose upload
  // state and hidden mark freely.
  int64_t AddMedium(int64_t state, int64_t hidden = 0) {
    Medium m;
    m.state = state;
    m.hidden = hidden;
    m.file_name = "m.jpg";
    return f_.library().Insert(m);
  }

  testing::RepoFixture f_;
};

// Covers a nested name, a plain one, a lone leading separator and a bare folder. In "Trips|||" the
// last separator starts at 5, so all 8 characters are kept and the title is appended.
TEST_F(CollectionsTest, RenamingKeepsTheFolderPath) {
  const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"Holidays|||2024|||Rome", "Holidays|||2024|||New"},
      {"Rome", "New"},
      {"|||Rome", "New"},
      {"Trips|||", "Trips|||New"},
  };
  for (const auto& c : cases) {
    // The service id is built from the name to keep it different for each case.
    const Collection made = Pushed(c.name, std::string("r-") + c.name);
    ASSERT_TRUE(f_.repo().SetCollectionName(Ctx(), "New", made.id));
    const Collection stored = Stored(made.id);
    EXPECT_EQ(stored.name, c.want) << c.name;
    EXPECT_EQ(stored.dirty, 1) << c.name;
  }
  // The rename reads the row first, so an unknown id shows as the no-rows error and not as a wrong
  // row count.
  EXPECT_TRUE(f_.repo().SetCollectionName(Ctx(), "New", 9999).error().Is(ErrNoRows()));
}

TEST_F(CollectionsTest, ReceivedSharesRefuseRenamesAndCoversWithoutPermission) {
  const Collection read_only = Share("Theirs", "71", 0);
  auto renamed = f_.repo().SetCollectionName(Ctx(), "Mine", read_only.id);
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().Message(), "cannot rename received share");
  // This call and the cover update below succeed without changing anything, so only the stored row
  // can show that they were refused.
  EXPECT_TRUE(f_.repo().UpdateCollectionFullName(Ctx(), "Mine", read_only.id));
  const int64_t medium = AddMedium(1);
  EXPECT_TRUE(f_.repo().UpdateCoverId(Ctx(), medium, read_only.id));
  Collection stored = Stored(read_only.id);
  EXPECT_EQ(stored.name, "Theirs");
  EXPECT_EQ(stored.cover_media_id, std::nullopt);
  // The mark matters as much as the values: a dirty row would be offered to the next push.
  EXPECT_EQ(stored.dirty, 0);

  const Collection writable = Share("Shared", "72", 1);
  EXPECT_TRUE(f_.repo().UpdateCoverId(Ctx(), medium, writable.id));
  stored = Stored(writable.id);
  EXPECT_EQ(stored.cover_media_id, medium);
  EXPECT_EQ(stored.dirty, 1);

  auto with_owner = f_.repo().GetCollectionById(Ctx(), writable.id);
  ASSERT_TRUE(with_owner);
  EXPECT_EQ(with_owner->owner_first_name, "Ada");
  EXPECT_EQ(with_owner->owner_last_name, "Lovelace");
  auto all = f_.repo().GetCollections(Ctx());
  auto writable_ones = f_.repo().GetWritableCollections(Ctx());
  ASSERT_TRUE(all && writable_ones);
  const auto ids = [](const std::vector<CollectionWithOwnerName>& list) {
    std::vector<int64_t> out;
    for (const auto& c : list) out.push_back(c.collection.id);
    return out;
  };
  // Highest id first, and the writable share was made second.
  EXPECT_THAT(ids(*all), ElementsAre(writable.id, read_only.id));
  EXPECT_THAT(ids(*writable_ones), ElementsAre(writable.id));
}

TEST_F(CollectionsTest, FindOrCreateTakesOnlyActiveOwnCollections) {
  // The ad hoc collection, the deleted one and the share all match "rome" once case is ignored,
  // yet none of them may be returned.
  const Collection adhoc = *f_.repo().InsertRemoteCollection(
      Ctx(), {.name = "Rome", .remote_id = "1", .key = kKey, .is_adhoc = true});
  const Collection deleted = Pushed("Rome", "2");
  ASSERT_TRUE(f_.repo().DeleteCollection(Ctx(), deleted));
  Share("ROME", "3", 1);
  auto made = f_.repo().FindOrCreateCollection(Ctx(), "rome", kKey, std::nullopt);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name, "rome");
  // An id above the first row's, together with the name in the requested spelling, shows that a
  // new collection was made.
  EXPECT_GT(made->id, adhoc.id);
  EXPECT_EQ(made->dirty, 1);

  // InsertNewCollection does not look for an existing name, which gives two active collections
  // that match.
  const Collection later = Local("Rome");
  auto found = f_.repo().FindOrCreateCollection(Ctx(), "ROME", kKey, std::nullopt);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, made->id);  // the lower of the two
  EXPECT_LT(made->id, later.id);
}

TEST_F(CollectionsTest, BulkInsertComparesNamesExactly) {
  // The same name twice, to show that entries are compared with stored rows only.
  const std::vector<InsertLocalCollectionParams> trips = {{"Trip", f_.clock().Now(), kKey},
                                                          {"Trip", f_.clock().Now(), kKey}};
  // Counts without regard to case, so "trip" and "Trip" fall into one number.
  const auto count = [&](const std::string& name) {
    return f_.repo().FindCollectionByName(Ctx(), name).value_or(std::vector<Collection>{}).size();
  };
  Local("trip");
  ASSERT_TRUE(f_.repo().InsertNewCollectionsBulk(Ctx(), trips));
  EXPECT_EQ(count("Trip"), 3u);  // the two new ones and "trip"

  // A second, separate store in which the exact name exists beforehand: both entries are skipped
  // and the count stays at 1.
  testing::RepoFixture other;
  ASSERT_TRUE(other.repo().InsertNewCollection(Ctx(), "Trip", kKey, std::nullopt));
  ASSERT_TRUE(other.repo().InsertNewCollectionsBulk(Ctx(), trips));
  EXPECT_EQ(other.repo().FindCollectionByName(Ctx(), "Trip")->size(), 1u);
}

// A deletion waits for the push whether or not the collection reached the service: a
// creation whose answer was lost may have made it there.
TEST_F(CollectionsTest, ADeletionWaitsForThePush) {
  const Collection local = Local("Nice");
  // Without this step the deletion would carry the creation's time, and the check for a later time
  // below could not hold.
  f_.clock().Advance(base::seconds(1));
  ASSERT_TRUE(f_.repo().DeleteCollection(Ctx(), local));
  const Collection kept = Stored(local.id);
  EXPECT_EQ(std::tuple(kept.state, kept.dirty), std::tuple(1, 1));
  EXPECT_GT(kept.updated_at, local.updated_at);
  auto listed = f_.repo().GetCollections(Ctx());
  ASSERT_TRUE(listed);
  EXPECT_THAT(*listed, IsEmpty());
  auto waiting = f_.repo().GetNewLocalCollections(Ctx());
  ASSERT_TRUE(waiting);
  // Having no service id yet, the deleted collection still has to reach the push, although
  // GetCollections no longer shows it.
  ASSERT_EQ(waiting->size(), 1u);
  EXPECT_EQ(waiting->front().id, local.id);
}

// The answer to a push settles the row it was read from: a change made since (a rename,
// a new cover, a deletion) stays for the next push on the service's version and the
// later time, and a row that did not change is clean with the service's values.
TEST_F(CollectionsTest, AChangeMadeWhileThePushWasOnTheWireStaysForTheNext) {
  // Fixed once at 5 seconds after the start, while each case moves the clock by 10. The first
  // change thus lands at 20 seconds or later, and the later of the two times is the local one.
  const base::Time service_time = f_.clock().Now().Add(base::seconds(5));
  struct Case {
    const char* name;
    std::function<void(const Collection&)> meanwhile;
    bool kept;
  };
  const Case cases[] = {
      {"nothing", [](const Collection&) {}, false},
      {"rename",
       [&](const Collection& c) { ASSERT_TRUE(f_.repo().SetCollectionName(Ctx(), "x", c.id)); },
       true},
      {"cover",
       [&](const Collection& c) {
         ASSERT_TRUE(f_.repo().UpdateCoverId(Ctx(), AddMedium(1), c.id));
       },
       true},
      {"delete", [&](const Collection& c) { ASSERT_TRUE(f_.repo().DeleteCollection(Ctx(), c)); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Collection sent = Local(c.name);
    f_.clock().Advance(base::seconds(10));  // the change lands after the service's time
    c.meanwhile(sent);
    // Read before the answer arrives, as the state a kept change must still have afterwards.
    const Collection changed = Stored(sent.id);
    // The answer repeats the name and cover that were sent, as the service would confirm them. If
    // a rename were wrongly settled, the old name would come back and the name check below would
    // fail.
    auto stored = f_.repo().RecordPushedCollection(Ctx(), sent,
                                                   {.name = sent.name,
                                                    .cover_media_id = sent.cover_media_id,
                                                    .updated_at = service_time,
                                                    .version = 2,
                                                    .remote_id = std::to_string(sent.id + 50),
                                                    .id = sent.id});
    ASSERT_TRUE(stored) << stored.error().Message();
    // An offset from the row's own id, so mixing up the two ids would be noticed.
    EXPECT_EQ(stored->remote_id, std::to_string(sent.id + 50));
    EXPECT_EQ(stored->version, 2);
    EXPECT_EQ(stored->dirty, c.kept ? 1 : 0);
    // Holds for the untouched row too, since its name never differed from the one sent.
    EXPECT_EQ(stored->name, changed.name);
    EXPECT_EQ(stored->state, changed.state);
    EXPECT_EQ(stored->updated_at, c.kept ? changed.updated_at : service_time);
  }
}

// A pulled version settles a row by the later change of the two; a deletion made here
// stays whatever the service changed since.
TEST_F(CollectionsTest, TheServicesVersionSettlesARowByTheLaterChange) {
  // With the start as 0, this collection and the deletion below stand at 0, the service's version
  // at 5 and the last collection at 10.
  const Collection older = Local("older here");
  const Collection deleted = Local("deleted here");
  ASSERT_TRUE(f_.repo().DeleteCollection(Ctx(), deleted));
  const base::Time service_time = f_.clock().Now().Add(base::seconds(5));
  f_.clock().Advance(base::seconds(10));
  const Collection later = Local("later here");
  const auto take = [&](const Collection& c) {
    return f_.repo().TakeServiceCollection(Ctx(), {.name = "service",
                                                   .updated_at = service_time,
                                                   .version = 3,
                                                   .remote_id = std::to_string(c.id + 50),
                                                   .id = c.id});
  };
  // The fallback is the opposite of the expected value in each of these checks, so a failed call
  // cannot pass for a right answer.
  EXPECT_EQ(take(older).value_or(false), true);
  EXPECT_EQ(take(deleted).value_or(true), false);
  EXPECT_EQ(take(later).value_or(true), false);
  const Collection o = Stored(older.id), d = Stored(deleted.id), l = Stored(later.id);
  EXPECT_EQ(std::tuple(o.name, o.dirty, o.version, o.updated_at),
            std::tuple("service", 0, 3, service_time));
  // By time alone the service would win here, 5 against 0; the deletion is kept because of its
  // state.
  EXPECT_EQ(std::tuple(d.state, d.dirty, d.version), std::tuple(1, 1, 3));
  // The local name and time stay, but the version is the service's, which the next push builds on.
  EXPECT_EQ(std::tuple(l.name, l.dirty, l.version, l.updated_at),
            std::tuple("later here", 1, 3, later.updated_at));
  EXPECT_EQ(l.remote_id, std::to_string(later.id + 50));
}

TEST_F(CollectionsTest, RemoteInfoOfAnAbsentCollectionFails) {
  const Collection absent{.id = 404};
  const SetRemoteCollectionInfoParams service{
      .name = "x", .updated_at = f_.clock().Now(), .remote_id = "1", .id = 404};
  // Both methods read the row before they write, so the message comes from that read and has to
  // match the wording of a failed update.
  for (const base::Error& e : {f_.repo().TakeServiceCollection(Ctx(), service).error(),
                               f_.repo().RecordPushedCollection(Ctx(), absent, service).error()}) {
    EXPECT_EQ(e.Message(), "expected 1 row got 0 when updating remote collection info");
  }
  auto share = f_.repo().SetReceivedShareInfo(
      Ctx(), {.name = "x", .updated_at = f_.clock().Now(), .remote_id = "1", .id = 404});
  ASSERT_FALSE(share);
  EXPECT_EQ(share.error().Message(), "expected 1 row got 0 when updating received share info");
}

TEST_F(CollectionsTest, MembershipsAddRemoveAndReactivate) {
  const Collection album = Local("Album");
  const int64_t m = AddMedium(1);
  ASSERT_TRUE(f_.repo().AddMediaToCollection(Ctx(), album.id, m));
  EXPECT_TRUE(f_.repo().IsMediaInCollection(Ctx(), album.id, m));
  auto again = f_.repo().AddMediaToCollection(Ctx(), album.id, m);
  ASSERT_FALSE(again);
  EXPECT_TRUE(IsConstraintError(again.error()));

  ASSERT_TRUE(f_.repo().RemoveMediaFromCollection(Ctx(), album.id, m));
  EXPECT_FALSE(f_.repo().IsMediaInCollection(Ctx(), album.id, m));
  // Removal leaves the row in place, so the pair still cannot be inserted a second time.
  EXPECT_TRUE(IsConstraintError(f_.repo().AddMediaToCollection(Ctx(), album.id, m).error()));
  // Clears the mark left by the removal, state 1 being the one it holds. Otherwise the dirty check
  // further down would pass even if reactivating set no mark.
  ASSERT_TRUE(f_.repo().ResetCollectionMediaDirty(Ctx(), m, album.id, 1));
  ASSERT_TRUE(f_.repo().SetCollectionMediaState(Ctx(), album.id, m, 0));
  EXPECT_TRUE(f_.repo().IsMediaInCollection(Ctx(), album.id, m));
  const auto row = f_.repo().GetCollectionMedia(Ctx(), album.id, m);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->dirty, 1);
  EXPECT_FALSE(f_.repo().IsMediaInCollection(Ctx(), album.id, m + 1));
  EXPECT_FALSE(f_.repo().GetCollectionMedia(Ctx(), album.id, m + 1));

  // Unlike the removal above, this takes the row itself away, and the lookup then finds nothing.
  ASSERT_TRUE(f_.repo().DeleteCollectionMediaFromDb(Ctx(), m, album.id));
  EXPECT_FALSE(f_.repo().GetCollectionMedia(Ctx(), album.id, m));
}

// Four media that differ in upload state or hidden mark share one album, and the trashed one is
// also alone in a second, so each query shows which media it leaves out.
TEST_F(CollectionsTest, CountsCoversAndPushListsByMediaState) {
  const Collection album = Local("Album");
  const Collection trashed_only = Local("Trash");
  const int64_t queued = AddMedium(kUploadStatePending);
  const int64_t uploaded = AddMedium(kUploadStateUploaded);
  const int64_t hidden = AddMedium(kUploadStateUploaded, 1);
  const int64_t trashed = AddMedium(kUploadStateTrashed);
  for (int64_t m : {queued, uploaded, hidden, trashed}) {
    ASSERT_TRUE(f_.repo().AddMediaToCollection(Ctx(), album.id, m));
  }
  ASSERT_TRUE(f_.repo().AddMediaToCollection(Ctx(), trashed_only.id, trashed));

  auto counts = f_.repo().GetCollectionMediaCount(Ctx());
  ASSERT_TRUE(counts);
  // Queued, uploaded and hidden media count, the trashed one does not. The second collection has
  // no entry at all, while the count for a single id reports 0.
  EXPECT_EQ(*counts, (std::map<int64_t, int64_t>{{album.id, 3}}));
  // The fallback of -1 keeps a failed read apart from a true zero.
  EXPECT_EQ(f_.repo().GetCollectionMediaCountForId(Ctx(), trashed_only.id).value_or(-1), 0);

  auto covers = f_.repo().GetAllCoverMediaIds(Ctx());
  ASSERT_TRUE(covers);
  ASSERT_EQ(covers->size(), 1u);
  // Hidden and trashed media are no covers here, whereas GetCoverMediaIds below returns all four.
  EXPECT_THAT(covers->at(album.id), ::testing::UnorderedElementsAre(queued, uploaded));
  auto any_cover = f_.repo().GetCoverMediaIds(Ctx(), album.id, 10);
  ASSERT_TRUE(any_cover);
  EXPECT_EQ(any_cover->size(), 4u);

  // A membership of a medium not yet uploaded waits for its upload.
  auto adds = f_.repo().GetDirtyCollectionMediaAdds(Ctx());
  ASSERT_TRUE(adds);
  for (const GetDirtyCollectionMediaRow& row : *adds) EXPECT_NE(row.media_id, queued);
  // Five memberships were added; without the queued medium's, three remain in the album and one in
  // the second collection.
  EXPECT_EQ(adds->size(), 4u);
  ASSERT_TRUE(f_.repo().RemoveMediaFromCollection(Ctx(), album.id, queued));
  auto removes = f_.repo().GetDirtyCollectionMediaRemoves(Ctx());
  ASSERT_TRUE(removes);
  // The removal of a medium that is not uploaded yet is held back just like its addition.
  EXPECT_THAT(*removes, IsEmpty());
  auto of_medium = f_.repo().GetCollectionsForMedium(Ctx(), trashed);
  ASSERT_TRUE(of_medium);
  EXPECT_THAT(*of_medium, ::testing::UnorderedElementsAre(album.id, trashed_only.id));
}

TEST_F(CollectionsTest, ADamagedUpdateTimeCostsThatRowItsTimeNotTheList) {
  const Collection intact = Local("Intact");
  const Collection damaged = Local("Damaged");
  // Written as SQL because the repository takes times as base::Time and offers no way to store
  // such text.
  f_.Exec("UPDATE collection SET updated_at = 'garbage' WHERE id = " + std::to_string(damaged.id));
  auto all = f_.repo().GetCollections(Ctx());
  ASSERT_TRUE(all) << all.error().Message();
  ASSERT_EQ(all->size(), 2u);
  for (const CollectionWithOwnerName& c : *all) {
    if (c.collection.id == damaged.id) {
      // The unreadable time becomes the zero time; the row stays in the list, and its neighbour
      // keeps its own time.
      EXPECT_TRUE(c.collection.updated_at.IsZero());
    } else {
      EXPECT_EQ(c.collection.updated_at, intact.updated_at);
    }
  }
}

// The list has to succeed and be empty. The two lookups can only show that nothing was found,
// since they report a failed read the same way.
TEST_F(CollectionsTest, EmptyListsAreNoErrors) {
  auto all = f_.repo().GetCollections(Ctx());
  ASSERT_TRUE(all);
  EXPECT_THAT(*all, IsEmpty());
  EXPECT_FALSE(f_.repo().FindCollectionByRemoteId(Ctx(), "1"));
  EXPECT_FALSE(f_.repo().FindFirstCollectionByName(Ctx(), "x"));
}

}  // namespace
}  // namespace brendolax::db
