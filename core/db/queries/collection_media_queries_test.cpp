/*
 * Runs the collection_media statements against a SQLite library and checks what they store, list,
 * count and refuse. The fixture fills media, collections and memberships; the tests then call the
 * statements through lib_.q() and use raw SQL for states the statements would not produce. They
 * keep three things of a membership apart: state (0 a member, 1 removed), dirty (1 while a local
 * change waits for a push) and version.
 */
#include "core/db/queries/collection_media_queries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/db/queries/testing/table_library.h"
#include "core/db/sql/testing/sql_matchers.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using testing::FailsWithCode;
using testing::FailsWithNoRows;
using ::testing::IsEmpty;
using testing::TableLibrary;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

base::Context Bg() { return base::Context::Background(); }
base::Time At(int64_t seconds) { return base::Time::FromUnix(1'700'000'000 + seconds); }

// A library with media of every state and three collections:
//   media 1 uploaded, 2 uploaded and hidden, 3 trashed, 4 tombstone, 5 queued,
//   6 ignored, 7 to 9 uploaded; collection 1 holds 1 to 9 (membership of n at time n,
//   medium 8 removed), collection 2 holds 5 (dirty) and 6 (removed), collection 3 is empty.
class CollectionMediaQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Indexed by id - 1, so medium 3 gets 2 (trashed) and medium 5 gets -5 (queued); the loop
    // needs one entry for each id.
    const int64_t states[] = {1, 1, 2, 3, -5, -6, 1, 1, 1};
    for (int64_t id = 1; id <= 9; ++id) {
      const bool on_service = id != 5 && id != 6;
      lib_.Insert({.id = id,
                   .remote_id = on_service ? std::optional("m" + std::to_string(id)) : std::nullopt,
                   .key = Bytes(4, static_cast<uint8_t>(id)),
                   .state = states[id - 1],
                   .hidden = id == 2 ? 1 : 0});
    }
    // Stored before the memberships, which refer to collections by foreign key. Collection 2 has
    // neither key nor remote id, which the dirty list has to cope with later.
    lib_.Exec(
        "INSERT INTO collection (id, name, remote_id, updated_at, \"key\") VALUES "
        "(1, 'one', 'c1', '2024-01-01 00:00:00', x'c1'), "
        "(2, 'two', NULL, '2024-01-01 00:00:00', NULL), "
        "(3, 'three', 'c3', '2024-01-01 00:00:00', x'c3')");
    // The time offset equals the media id, so newest first in collection 1 means 9, 7, 6 and on
    // down once the removed 8 is left out.
    for (int64_t m = 1; m <= 9; ++m) Member(1, m, At(m), m == 8 ? 1 : 0, 0);
    Member(2, 5, At(20), 0, 1);
    Member(2, 6, At(21), 1, 1);
  }

  // Writes by raw SQL, past the statements under test, so state and dirty can be combined freely.
  // Version 7 tells these rows from those AddMediaToCollection makes, which start at 0.
  void Member(int64_t collection, int64_t media, base::Time at, int64_t state, int64_t dirty) {
    lib_.Exec(
        "INSERT INTO collection_media (collection_id, media_id, updated_at, state, dirty, "
        "version) VALUES (?,?,?,?,?,7)",
        collection, media, at, state, dirty);
  }

  // A failed read is recorded without ending the test; the caller then gets a default
  // CollectionMedium, so its later checks may fail too.
  CollectionMedium Stored(int64_t collection, int64_t media) {
    auto m = lib_.q().GetCollectionMedia(Bg(), {.collection_id = collection, .media_id = media});
    EXPECT_TRUE(m) << m.error().Message();
    return m ? *m : CollectionMedium{};
  }

  TableLibrary lib_;
};

// Both single-row reads must return a removed membership, so neither may filter on state. A pair
// that is not stored gives the no-rows error, not an empty value.
TEST_F(CollectionMediaQueriesTest, OneMembershipIsReadWhateverItsState) {
  const CollectionMedium removed = Stored(1, 8);
  EXPECT_EQ(removed.state, 1);
  EXPECT_EQ(removed.version, 7);
  EXPECT_EQ(removed.updated_at, At(8));
  EXPECT_EQ(removed.remote_id, std::nullopt);
  auto found =
      lib_.q().FindCollectionMediaByCollectionIdMediaId(Bg(), {.collection_id = 2, .media_id = 6});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->state, 1);
  EXPECT_EQ(found->dirty, 1);
  EXPECT_THAT(lib_.q().GetCollectionMedia(Bg(), {.collection_id = 3, .media_id = 1}),
              FailsWithNoRows());
  EXPECT_THAT(
      lib_.q().FindCollectionMediaByCollectionIdMediaId(Bg(), {.collection_id = 3, .media_id = 1}),
      FailsWithNoRows());
}

TEST_F(CollectionMediaQueriesTest, ListsOfMediaIds) {
  using Q = const GeneratedQueries&;
  struct Case {
    const char* name;
    std::function<base::Result<std::vector<int64_t>>(Q)> run;
    std::vector<int64_t> want;
    bool ordered;
  };
  // Medium 5 is active in collections 1 and 2; medium 8 is only in collection 1 and removed there,
  // hence nothing. These covers ignore the state of the medium, so queued 5 and ignored 6 appear.
  // SQLite takes a negative LIMIT as no limit, so -1 gives all 8 active members, trashed and
  // hidden ones included.
  const Case cases[] = {
      {"collections of an active member",
       [](Q q) { return q.GetCollectionForMedia(Bg(), 5); },
       {1, 2},
       false},
      {"collections leave out removed memberships",
       [](Q q) { return q.GetCollectionForMedia(Bg(), 8); },
       {},
       false},
      {"covers newest first, whatever the medium",
       [](Q q) { return q.GetCoverMediaIds(Bg(), {.collection_id = 1, .limit = 4}); },
       {9, 7, 6, 5},
       true},
      {"covers with a negative limit",
       [](Q q) { return q.GetCoverMediaIds(Bg(), {.collection_id = 1, .limit = -1}); },
       {9, 7, 6, 5, 4, 3, 2, 1},
       true},
      {"covers of an empty collection",
       [](Q q) { return q.GetCoverMediaIds(Bg(), {.collection_id = 3, .limit = 4}); },
       {},
       true},
  };
  for (const Case& c : cases) {
    auto got = c.run(lib_.q());
    ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
    if (c.ordered) {
      EXPECT_EQ(*got, c.want) << c.name;
    } else {
      EXPECT_THAT(*got, UnorderedElementsAreArray(c.want)) << c.name;
    }
  }
}

// Unlike GetCoverMediaIds, this query also filters on the medium. Five members of collection 1
// qualify, 9, 7, 6, 5 and 1, and the cap of four drops the oldest, 1.
TEST_F(CollectionMediaQueriesTest, AllCoversGiveFourVisibleMembersPerCollection) {
  auto rows = lib_.q().GetAllCoverMediaIds(Bg());
  ASSERT_TRUE(rows);
  std::map<int64_t, std::vector<int64_t>> by_collection;
  for (const GetAllCoverMediaIdsRow& r : *rows) {
    // Appending keeps the order of the rows, so the comparisons below also check newest first
    // within a collection.
    by_collection[r.collection_id].push_back(r.media_id);
  }
  // Collection 1 without the removed 8, trashed 3, tombstoned 4 and hidden 2.
  EXPECT_EQ(by_collection[1], (std::vector<int64_t>{9, 7, 6, 5}));
  EXPECT_EQ(by_collection[2], (std::vector<int64_t>{5}));
  // Uses count because operator[] would add an empty entry for collection 3.
  EXPECT_EQ(by_collection.count(3), 0u);
}

TEST_F(CollectionMediaQueriesTest, CountsLeaveOutRemovedTrashedAndTombstonedMembers) {
  auto counts = lib_.q().GetCollectionMediaCount(Bg());
  ASSERT_TRUE(counts);
  std::vector<std::pair<int64_t, int64_t>> got;
  for (const GetCollectionMediaCountRow& r : *counts) {
    got.emplace_back(r.collection_id, r.media_count);
  }
  // Collection 1: 1, 2 (hidden counts), 5, 6, 7, 9.
  EXPECT_THAT(got, UnorderedElementsAre(std::pair{1, 6}, std::pair{2, 1}));

  // The grouped count above has no row for a collection without counted members, while the single
  // count must return 0, both for the empty collection 3 and for 99, which does not exist.
  for (auto [collection, want] :
       std::vector<std::pair<int64_t, int64_t>>{{1, 6}, {2, 1}, {3, 0}, {99, 0}}) {
    auto n = lib_.q().GetCollectionMediaCountForId(Bg(), collection);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, want) << "collection " << collection;
  }
}

// The argument picks the membership state: 0 lists additions, 1 lists removals. The medium's state
// decides too: memberships of trashed and tombstoned media are listed, those of queued and ignored
// media are not.
TEST_F(CollectionMediaQueriesTest, DirtyMembershipsOfMediaOnTheServiceNewestFirst) {
  // Dirty memberships: 2/5 (queued medium), 2/6 removed (ignored medium); add more.
  Member(3, 3, At(30), 0, 1);  // trashed medium
  Member(3, 4, At(31), 0, 1);  // tombstoned medium
  Member(3, 1, At(29), 1, 1);
  auto added = lib_.q().GetDirtyCollectionMedia(Bg(), 0);
  ASSERT_TRUE(added);
  ASSERT_EQ(added->size(), 2u);
  EXPECT_EQ((*added)[0].media_id, 4);
  EXPECT_EQ((*added)[1].media_id, 3);
  const GetDirtyCollectionMediaRow& r = (*added)[1];
  EXPECT_EQ(r.collection_id, 3);
  EXPECT_EQ(r.dirty, 1);
  EXPECT_EQ(r.version, 7);
  EXPECT_EQ(r.updated_at, At(30));
  EXPECT_EQ(r.collection_key, Bytes{0xc3});
  EXPECT_EQ(r.collection_remote_id, "c3");
  EXPECT_EQ(r.media_key, Bytes(4, 3));
  EXPECT_EQ(r.media_remote_id, "m3");

  auto removed = lib_.q().GetDirtyCollectionMedia(Bg(), 1);
  ASSERT_TRUE(removed);
  ASSERT_EQ(removed->size(), 1u);
  EXPECT_EQ((*removed)[0].media_id, 1);

  // Once medium 5 is uploaded its membership in collection 2, which has neither a key
  // nor a remote id, is pushed too.
  lib_.Exec("UPDATE media SET state = 1 WHERE id = 5");
  added = lib_.q().GetDirtyCollectionMedia(Bg(), 0);
  ASSERT_TRUE(added);
  ASSERT_EQ(added->size(), 3u);
  // Last because its membership dates from At(20), before 30 and 31. The raw update changed only
  // the state, so the medium still has no remote id: the list goes by state, not by remote id.
  EXPECT_EQ((*added)[2].media_id, 5);
  EXPECT_EQ((*added)[2].collection_key, Bytes{});
  EXPECT_EQ((*added)[2].collection_remote_id, std::nullopt);
  EXPECT_EQ((*added)[2].media_remote_id, std::nullopt);
}

// Takes membership 3/1 through addition, push, removal and return; each step relies on the row the
// previous one left.
TEST_F(CollectionMediaQueriesTest, LocalChangesMarkTheMembershipDirty) {
  ASSERT_TRUE(lib_.q().AddMediaToCollection(
      Bg(), {.collection_id = 3, .media_id = 1, .updated_at = At(40)}));
  CollectionMedium m = Stored(3, 1);
  EXPECT_EQ(m.state, 0);
  EXPECT_EQ(m.dirty, 1);
  EXPECT_EQ(m.version, 0);
  EXPECT_EQ(m.updated_at, At(40));

  // The omitted state acts as 0, which matches the stored addition, so dirty is cleared.
  ASSERT_TRUE(lib_.q().ResetCollectionMediaDirty(Bg(), {.media_id = 1, .collection_id = 3}));
  EXPECT_EQ(Stored(3, 1).dirty, 0);
  ASSERT_TRUE(lib_.q().RemoveMediaFromCollection(
      Bg(), {.updated_at = At(41), .collection_id = 3, .media_id = 1}));
  m = Stored(3, 1);
  EXPECT_EQ(m.state, 1);
  EXPECT_EQ(m.dirty, 1);
  EXPECT_EQ(m.updated_at, At(41));

  // The push had sent the addition: the removal made since stays pending.
  ASSERT_TRUE(lib_.q().ResetCollectionMediaDirty(Bg(), {.media_id = 1, .collection_id = 3}));
  EXPECT_EQ(Stored(3, 1).dirty, 1);
  // The service still reports state 0 while the removal is pending. The version moves to 5, but
  // state 1 and dirty must stay, or the removal would never be pushed.
  ASSERT_TRUE(lib_.q().SetCollectionMediaRemoteInfo(
      Bg(), {.state = 0, .version = 5, .updated_at = At(40), .collection_id = 3, .media_id = 1}));
  m = Stored(3, 1);
  EXPECT_EQ(m.dirty, 1);
  EXPECT_EQ(m.state, 1);
  EXPECT_EQ(m.version, 5);
  // This reset names state 1, matching the stored removal, so it clears dirty; the row stays,
  // marked as removed.
  ASSERT_TRUE(
      lib_.q().ResetCollectionMediaDirty(Bg(), {.media_id = 1, .collection_id = 3, .state = 1}));
  m = Stored(3, 1);
  EXPECT_EQ(m.dirty, 0);
  EXPECT_EQ(m.state, 1);

  // Adding it again fails; the facade brings the removed row back instead.
  EXPECT_THAT(lib_.q().AddMediaToCollection(
                  Bg(), {.collection_id = 3, .media_id = 1, .updated_at = At(42)}),
              FailsWithCode(SQLITE_CONSTRAINT_PRIMARYKEY));
  // The row becomes a member again and dirty, and keeps version 5, where a new row would start at
  // 0.
  ASSERT_TRUE(lib_.q().SetCollectionMediaState(
      Bg(), {.updated_at = At(43), .state = 0, .media_id = 1, .collection_id = 3}));
  m = Stored(3, 1);
  EXPECT_EQ(m.state, 0);
  EXPECT_EQ(m.dirty, 1);
  EXPECT_EQ(m.updated_at, At(43));
  EXPECT_EQ(m.version, 5);
}

TEST_F(CollectionMediaQueriesTest, TheServicesMembershipsAreStoredClean) {
  auto inserted = lib_.q().InsertCollectionMediaRemoteInfo(
      Bg(), {.collection_id = 3, .media_id = 2, .state = 1, .version = 12, .updated_at = At(50)});
  ASSERT_TRUE(inserted) << inserted.error().Message();
  EXPECT_EQ(inserted->collection_id, 3);
  EXPECT_EQ(inserted->media_id, 2);
  EXPECT_EQ(inserted->state, 1);
  EXPECT_EQ(inserted->version, 12);
  EXPECT_EQ(inserted->dirty, 0);
  EXPECT_EQ(inserted->updated_at, At(50));

  EXPECT_THAT(lib_.q().InsertCollectionMediaRemoteInfo(
                  Bg(), {.collection_id = 3, .media_id = 2, .updated_at = At(51)}),
              FailsWithCode(SQLITE_CONSTRAINT_PRIMARYKEY));
  // The fixture has no medium 99 and no collection 99. These two checks need foreign key
  // enforcement, which SQLite switches on per connection.
  EXPECT_THAT(lib_.q().InsertCollectionMediaRemoteInfo(
                  Bg(), {.collection_id = 3, .media_id = 99, .updated_at = At(51)}),
              FailsWithCode(SQLITE_CONSTRAINT_FOREIGNKEY));
  EXPECT_THAT(lib_.q().AddMediaToCollection(
                  Bg(), {.collection_id = 99, .media_id = 1, .updated_at = At(51)}),
              FailsWithCode(SQLITE_CONSTRAINT_FOREIGNKEY));

  // Membership 2/5 was dirty with state 0. The service agrees on the state, and storing its row
  // clears the mark.
  ASSERT_TRUE(lib_.q().SetCollectionMediaRemoteInfo(
      Bg(), {.state = 0, .version = 13, .updated_at = At(52), .collection_id = 2, .media_id = 5}));
  const CollectionMedium m = Stored(2, 5);
  EXPECT_EQ(m.state, 0);
  EXPECT_EQ(m.version, 13);
  EXPECT_EQ(m.dirty, 0);
  EXPECT_EQ(m.updated_at, At(52));
}

// A change that matches no row counts as success, not as the no-rows error the reads give. The
// dumps show that none of the calls inserted pair 3/1: the 9 memberships of collection 1 and the 2
// of collection 2 remain.
TEST_F(CollectionMediaQueriesTest, ChangesToPairsThatAreNotStoredDoNothing) {
  auto before = lib_.q().DumpCollectionMedia(Bg());
  ASSERT_TRUE(before);
  EXPECT_TRUE(lib_.q().RemoveMediaFromCollection(
      Bg(), {.updated_at = At(1), .collection_id = 3, .media_id = 1}));
  EXPECT_TRUE(lib_.q().SetCollectionMediaState(
      Bg(), {.updated_at = At(1), .state = 1, .media_id = 1, .collection_id = 3}));
  EXPECT_TRUE(lib_.q().ResetCollectionMediaDirty(Bg(), {.media_id = 1, .collection_id = 3}));
  EXPECT_TRUE(lib_.q().SetCollectionMediaRemoteInfo(
      Bg(), {.updated_at = At(1), .collection_id = 3, .media_id = 1}));
  EXPECT_TRUE(lib_.q().DeleteCollectionMedia(Bg(), {.media_id = 1, .collection_id = 3}));
  auto after = lib_.q().DumpCollectionMedia(Bg());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->size(), before->size());
  EXPECT_EQ(after->size(), 11u);
}

// Of the 11 memberships the first call takes one, deleting medium 5 takes 1/5 and 2/5, and
// deleting collection 1 takes its other 7, which leaves 2/6. The medium and the collection go by
// raw SQL, so it is the foreign keys that remove their memberships.
TEST_F(CollectionMediaQueriesTest, MembershipsGoWithThePairTheMediumOrTheCollection) {
  ASSERT_TRUE(lib_.q().DeleteCollectionMedia(Bg(), {.media_id = 1, .collection_id = 1}));
  EXPECT_THAT(lib_.q().GetCollectionMedia(Bg(), {.collection_id = 1, .media_id = 1}),
              FailsWithNoRows());
  lib_.Exec("DELETE FROM media WHERE id = 5");
  auto of5 = lib_.q().GetCollectionForMedia(Bg(), 5);
  ASSERT_TRUE(of5);
  EXPECT_THAT(*of5, IsEmpty());
  lib_.Exec("DELETE FROM collection WHERE id = 1");
  auto left = lib_.q().DumpCollectionMedia(Bg());
  ASSERT_TRUE(left);
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ((*left)[0].media_id, 6);
  ASSERT_TRUE(lib_.q().ClearCollectionMedia(Bg()));
  EXPECT_EQ(lib_.Count("collection_media"), 0);
}

}  // namespace
}  // namespace brendolax::db
