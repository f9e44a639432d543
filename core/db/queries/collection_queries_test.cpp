/*
 * Runs the collection statements against a SQLite library and checks both what they return and
 * what they leave in the table. Before each test the fixture stores the same seven collections, so
 * the ids and counts in the tests refer to that set plus what the test itself adds. Rows go in
 * through Store, which writes the columns directly, or through the insert statements under test.
 * Changes are mostly checked by reading the row again with Stored, because many of the writes
 * report only success or failure.
 */
#include "core/db/queries/collection_queries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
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

base::Context Bg() { return base::Context::Background(); }
// Times are whole seconds after one fixed moment, so At(5) is later than At(1) and runs do not
// depend on the clock.
base::Time At(int64_t seconds) { return base::Time::FromUnix(1'700'000'000 + seconds); }

const Bytes kKey(32, 0x42);

// The ids of collections, or of the collections of rows with their owners.
std::vector<int64_t> Ids(const std::vector<Collection>& rows) { return testing::IdsOf(rows); }
// This overload lets the generic helper in the list test call Ids on either row type.
std::vector<int64_t> Ids(const std::vector<CollectionWithOwnerRow>& rows) {
  std::vector<int64_t> ids;
  for (const CollectionWithOwnerRow& r : rows) ids.push_back(r.collection.id);
  return ids;
}

// A library with media 1 to 3, the user 77 and one collection of every kind:
//   1 own, on the service, clean, covered by medium 1
//   2 own, local only (dirty, no remote id)
//   3 own, deleted here (state 1)
//   4 ad hoc
//   5 received from 77, permission 1
//   6 received from 77, permission 0
//   7 received, without owner or permission
class CollectionQueriesTest : public ::testing::Test {
 protected:
  // The media and the user go in before the collections: collection 1 names medium 1 as its cover,
  // and 5 and 6 name user 77 as owner. The foreign keys refuse a cover or an owner that is not
  // there.
  void SetUp() override {
    lib_.Insert({{.id = 1, .remote_id = "m1", .state = 1},
                 {.id = 2, .remote_id = "m2", .state = 1},
                 {.id = 3, .state = -5}});
    lib_.Exec("INSERT INTO user (remote_id, first_name, last_name) VALUES (77, 'Ann', 'Lee')");
    Store({.id = 1,
           .name = "Holiday",
           .remote_id = "c1",
           .cover_media_id = 1,
           .updated_at = At(1),
           .version = 3});
    // This row has the latest time but neither the highest nor the lowest id, so a list ordered by
    // time would differ from one ordered by id.
    Store({.id = 2, .name = "new album", .dirty = 1, .updated_at = At(5)});
    Store(
        {.id = 3, .name = "gone", .remote_id = "c3", .dirty = 1, .updated_at = At(2), .state = 1});
    Store({.id = 4, .name = "adhoc", .remote_id = "c4", .updated_at = At(1), .is_adhoc = true});
    Store({.id = 5,
           .name = "shared rw",
           .remote_id = "c5",
           .updated_at = At(1),
           .owner_id = 77,
           .received_share = true,
           .permission = 1,
           .share_id = "s5"});
    Store({.id = 6,
           .name = "shared ro",
           .remote_id = "c6",
           .updated_at = At(1),
           .owner_id = 77,
           .received_share = true,
           .permission = 0});
    Store({.id = 7,
           .name = "shared",
           .remote_id = "c7",
           .updated_at = At(1),
           .received_share = true});
  }

  // Writes the columns directly, so a test can set up flag combinations that the insert statements
  // would not produce, such as a deleted or a dirty row with a remote id. The values are bound by
  // position: a new column needs its name, its placeholder and its value at the same place in all
  // three lists.
  void Store(const Collection& c) {
    lib_.Exec(
        "INSERT INTO collection (id, name, remote_id, cover_media_id, dirty, updated_at, "
        "version, state, \"key\", is_adhoc, owner_id, received_share, permission, share_id, "
        "share_link) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        c.id, c.name, c.remote_id, c.cover_media_id, c.dirty, c.updated_at, c.version, c.state,
        c.key, c.is_adhoc, c.owner_id, c.received_share, c.permission, c.share_id, c.share_link);
  }

  // Reads a row as it is now. A failed read marks the test as failed but does not stop it: the
  // caller gets a default Collection, so further mismatches may follow from the first failure.
  // ASSERT_TRUE cannot be used here because it returns no value.
  Collection Stored(int64_t id) {
    auto c = lib_.q().FindCollectionById(Bg(), id);
    EXPECT_TRUE(c) << c.error().Message();
    return c ? *c : Collection{};
  }

  // GoogleTest builds a new fixture object for each test, so the edits of one test do not reach
  // the next.
  TableLibrary lib_;
};

TEST_F(CollectionQueriesTest, InsertsReturnTheStoredRowWithTheirFlags) {
  // The caller passes only a name, a time and a key. The statement itself sets the dirty mark, and
  // the row has no remote id yet.
  auto local =
      lib_.q().InsertLocalCollection(Bg(), {.name = "Trip", .updated_at = At(10), .key = kKey});
  ASSERT_TRUE(local) << local.error().Message();
  EXPECT_EQ(local->name, "Trip");
  EXPECT_EQ(local->dirty, 1);
  EXPECT_EQ(local->state, 0);
  EXPECT_EQ(local->version, 0);
  EXPECT_EQ(local->updated_at, At(10));
  EXPECT_EQ(local->key, kKey);
  EXPECT_EQ(local->remote_id, std::nullopt);
  EXPECT_EQ(local->cover_media_id, std::nullopt);
  EXPECT_EQ(local->owner_id, std::nullopt);
  EXPECT_EQ(local->permission, std::nullopt);
  EXPECT_FALSE(local->is_adhoc);
  EXPECT_FALSE(local->received_share);

  // A row that comes from the service starts clean and keeps the version it was given, here 4,
  // while a local one starts dirty at version 0.
  auto remote = lib_.q().InsertRemoteCollection(Bg(), {.name = "Pulled",
                                                       .remote_id = "c9",
                                                       .cover_media_id = 2,
                                                       .key = kKey,
                                                       .updated_at = At(11),
                                                       .version = 4,
                                                       .is_adhoc = true});
  ASSERT_TRUE(remote) << remote.error().Message();
  EXPECT_EQ(remote->dirty, 0);
  EXPECT_EQ(remote->state, 0);
  EXPECT_EQ(remote->version, 4);
  EXPECT_EQ(remote->remote_id, "c9");
  EXPECT_EQ(remote->cover_media_id, 2);
  EXPECT_TRUE(remote->is_adhoc);
  EXPECT_FALSE(remote->received_share);

  // The collection's own fields are nested, and the share's fields stand beside them. Owner 77
  // must already be in the user table.
  auto share = lib_.q().InsertReceivedShare(Bg(), {.collection = {.name = "From Ann",
                                                                  .remote_id = "c10",
                                                                  .key = kKey,
                                                                  .updated_at = At(12),
                                                                  .version = 2},
                                                   .owner_id = 77,
                                                   .permission = 1,
                                                   .share_id = "s10",
                                                   .share_link = "https://share/x#pw"});
  ASSERT_TRUE(share) << share.error().Message();
  EXPECT_EQ(share->dirty, 0);
  EXPECT_EQ(share->version, 2);
  EXPECT_TRUE(share->received_share);
  EXPECT_EQ(share->owner_id, 77);
  EXPECT_EQ(share->permission, 1);
  EXPECT_EQ(share->share_id, "s10");
  EXPECT_EQ(share->share_link, "https://share/x#pw");
  // Reading the row again shows that the returned row was really stored.
  EXPECT_EQ(Stored(share->id).name, "From Ann");
}

TEST_F(CollectionQueriesTest, InsertsThatBreakAKeyStoreNothing) {
  // Seven rows at this point. Each call below must fail with its own constraint code, and the
  // count at the end shows that none of the inserts left a row behind.
  const int64_t before = lib_.Count("collection");
  // The remote id c1 already belongs to collection 1.
  EXPECT_THAT(lib_.q().InsertRemoteCollection(
                  Bg(), {.name = "dup", .remote_id = "c1", .key = kKey, .updated_at = At(1)}),
              FailsWithCode(SQLITE_CONSTRAINT_UNIQUE));
  // The remote id is new here, so the only broken key is the cover: the library has media 1 to 3,
  // not 99.
  EXPECT_THAT(lib_.q().InsertRemoteCollection(Bg(), {.name = "no cover",
                                                     .remote_id = "c20",
                                                     .cover_media_id = 99,
                                                     .key = kKey,
                                                     .updated_at = At(1)}),
              FailsWithCode(SQLITE_CONSTRAINT_FOREIGNKEY));
  EXPECT_THAT(
      lib_.q().InsertReceivedShare(
          Bg(),
          {.collection = {.name = "no owner", .remote_id = "c21", .key = kKey, .updated_at = At(1)},
           .owner_id = 99}),
      FailsWithCode(SQLITE_CONSTRAINT_FOREIGNKEY));
  // An update can break the unique key too: collection 2 would take the remote id of collection 1.
  EXPECT_THAT(lib_.q().SetRemoteCollectionInfo(
                  Bg(), {.name = "x", .updated_at = At(1), .remote_id = "c1", .id = 2}),
              FailsWithCode(SQLITE_CONSTRAINT_UNIQUE));
  EXPECT_EQ(lib_.Count("collection"), before);
}

TEST_F(CollectionQueriesTest, ListsChooseAndOrderTheirRows) {
  using Q = const GeneratedQueries&;
  // One statement reduced to the ids it returns. When ordered is false the ids are compared as a
  // set, because the test does not rely on the order of that statement.
  struct Case {
    const char* name;
    std::function<base::Result<std::vector<int64_t>>(Q)> run;
    std::vector<int64_t> want;
    bool ordered;
  };
  // Passes an error on unchanged, so the loop can print its message with the name of the case.
  auto ids = [](auto list) -> base::Result<std::vector<int64_t>> {
    if (!list) return list.error();
    return Ids(*list);
  };
  // The ordered lists run from the highest id down, although collection 2 has the latest time.
  // GetCollections leaves out the deleted 3 and the ad hoc 4; GetWritableCollections also drops 6
  // and 7, which lack permission 1. GetDirtyCollections keeps the deleted 3, while
  // GetNewLocalCollections takes only 2, the dirty row without a remote id. The search by name
  // compares the whole name, so "Holi" does not find "Holiday".
  const Case cases[] = {
      {"GetCollections", [&](Q q) { return ids(q.GetCollections(Bg())); }, {7, 6, 5, 2, 1}, true},
      {"GetWritableCollections",
       [&](Q q) { return ids(q.GetWritableCollections(Bg())); },
       {5, 2, 1},
       true},
      {"GetDirtyCollections", [&](Q q) { return ids(q.GetDirtyCollections(Bg())); }, {3, 2}, true},
      {"GetNewLocalCollections",
       [&](Q q) { return ids(q.GetNewLocalCollections(Bg())); },
       {2},
       true},
      {"DumpCollections",
       [&](Q q) { return ids(q.DumpCollections(Bg())); },
       {1, 2, 3, 4, 5, 6, 7},
       false},
      {"FindCollectionByName in capitals",
       [&](Q q) { return ids(q.FindCollectionByName(Bg(), "HOLIDAY")); },
       {1},
       false},
      {"FindCollectionByName any state or kind",
       [&](Q q) { return ids(q.FindCollectionByName(Bg(), "Gone")); },
       {3},
       false},
      {"FindCollectionByName ad hoc",
       [&](Q q) { return ids(q.FindCollectionByName(Bg(), "adhoc")); },
       {4},
       false},
      {"FindCollectionByName none",
       [&](Q q) { return ids(q.FindCollectionByName(Bg(), "Holi")); },
       {},
       false},
  };
  for (const Case& c : cases) {
    auto got = c.run(lib_.q());
    ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
    if (c.ordered) {
      EXPECT_EQ(*got, c.want) << c.name;
    } else {
      EXPECT_THAT(*got, ::testing::UnorderedElementsAreArray(c.want)) << c.name;
    }
  }
}

// Only the letters A to Z match in either case. "äRGER" misses "Ärger" because ä and Ä count as
// different characters, while "ÄRGER" finds it: the first letter is identical and the rest is
// ASCII.
TEST_F(CollectionQueriesTest, NamesFoldOnlyAsciiLetters) {
  Store({.id = 8, .name = "Ärger", .updated_at = At(1)});
  auto same = lib_.q().FindCollectionByName(Bg(), "äRGER");
  ASSERT_TRUE(same);
  EXPECT_THAT(*same, IsEmpty());
  auto exact = lib_.q().FindCollectionByName(Bg(), "ÄRGER");
  ASSERT_TRUE(exact);
  EXPECT_EQ(Ids(*exact), std::vector<int64_t>{8});
}

TEST_F(CollectionQueriesTest, JoinedReadsCarryTheOwnersNamesWhenThereIsAUserRow) {
  auto rows = lib_.q().GetCollections(Bg());
  ASSERT_TRUE(rows);
  // Collections 5 and 6 have owner 77 and carry the names. Collection 7 is a received share
  // without an owner, yet it is listed with empty names, so a missing user must not drop a row
  // from the list.
  for (const GetCollectionsRow& r : *rows) {
    SCOPED_TRACE(r.collection.name);
    // An absent owner compares unequal to 77, so own collections and collection 7 take the else
    // branch.
    if (r.collection.owner_id == 77) {
      EXPECT_EQ(r.first_name, "Ann");
      EXPECT_EQ(r.last_name, "Lee");
    } else {
      EXPECT_EQ(r.first_name, std::nullopt);
      EXPECT_EQ(r.last_name, std::nullopt);
    }
  }
  auto one = lib_.q().GetCollectionById(Bg(), 5);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->collection.share_id, "s5");
  EXPECT_EQ(one->first_name, "Ann");
  EXPECT_THAT(lib_.q().GetCollectionById(Bg(), 99), FailsWithNoRows());
}

TEST_F(CollectionQueriesTest, OneRowReadsOfMissingRowsAreTheNoRowsError) {
  EXPECT_THAT(lib_.q().FindCollectionById(Bg(), 99), FailsWithNoRows());
  EXPECT_THAT(lib_.q().FindCollectionByRemoteId(Bg(), "c99"), FailsWithNoRows());
  // Collection 2 has no remote id, yet an absent argument matches nothing.
  EXPECT_THAT(lib_.q().FindCollectionByRemoteId(Bg(), std::nullopt), FailsWithNoRows());
  auto found = lib_.q().FindCollectionByRemoteId(Bg(), "c5");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, 5);
}

// Own collections accept a rename and a new cover. A received share refuses the rename even with
// permission 1, and takes a new cover only with permission 1, not with 0 or none.
TEST_F(CollectionQueriesTest, LocalEditsMarkDirtyOnlyWhereThisAccountMayEdit) {
  struct Case {
    const char* name;
    std::function<base::Result<>(const GeneratedQueries&, int64_t)> edit;
    int64_t id;
    bool changes;
  };
  auto rename = [](const GeneratedQueries& q, int64_t id) {
    return q.UpdateCollectionName(Bg(), {.name = "renamed", .updated_at = At(50), .id = id});
  };
  auto cover = [](const GeneratedQueries& q, int64_t id) {
    return q.UpdateCollectionCover(Bg(), {.cover_media_id = 2, .updated_at = At(50), .id = id});
  };
  const Case cases[] = {
      {"rename own", rename, 1, true},
      {"rename received share", rename, 5, false},
      {"cover own", cover, 1, true},
      {"cover share with permission 1", cover, 5, true},
      {"cover share with permission 0", cover, 6, false},
      {"cover share without permission", cover, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Collection before = Stored(c.id);
    // A refused edit also returns success, so only the row read back shows whether anything
    // changed.
    ASSERT_TRUE(c.edit(lib_.q(), c.id));
    const Collection after = Stored(c.id);
    if (c.changes) {
      EXPECT_EQ(after.dirty, 1);
      EXPECT_EQ(after.updated_at, At(50));
      // Each case changes one of the two fields, so either is enough. Collection 1 starts as
      // "Holiday" with cover 1, so neither half holds before the edit.
      EXPECT_TRUE(after.name == "renamed" || after.cover_media_id == 2);
      // A local edit leaves the version as it was and sets only the dirty mark and the time.
      EXPECT_EQ(after.version, before.version);
    } else {
      EXPECT_EQ(after.dirty, before.dirty);
      EXPECT_EQ(after.name, before.name);
      EXPECT_EQ(after.cover_media_id, before.cover_media_id);
      EXPECT_EQ(after.updated_at, before.updated_at);
    }
    // Passes the values read before the edit back to the row, because two cases share collection
    // 1. If its name were still "renamed", the check above would accept the later cover case even
    // when the cover had not changed.
    ASSERT_TRUE(lib_.q().SetRemoteCollectionInfo(Bg(), {.name = before.name,
                                                        .cover_media_id = before.cover_media_id,
                                                        .updated_at = before.updated_at,
                                                        .version = before.version,
                                                        .remote_id = before.remote_id,
                                                        .id = c.id}));
  }
}

TEST_F(CollectionQueriesTest, AnUploadedCoverMarksOnlyCleanCollectionsOnTheService) {
  // Collection 8 has the cover but no remote id, so it must stay clean. Collection 9 has both and
  // is dirty from the start.
  Store({.id = 8, .name = "local cover", .cover_media_id = 1, .updated_at = At(1)});
  Store({.id = 9,
         .name = "dirty cover",
         .remote_id = "c9",
         .cover_media_id = 1,
         .dirty = 1,
         .updated_at = At(1)});
  // An absent medium id is accepted as an argument and leaves collection 1 clean.
  ASSERT_TRUE(lib_.q().MarkCollectionsDirtyByCoverMedia(Bg(), std::nullopt));
  EXPECT_EQ(Stored(1).dirty, 0);

  ASSERT_TRUE(lib_.q().MarkCollectionsDirtyByCoverMedia(Bg(), 1));
  EXPECT_EQ(Stored(1).dirty, 1);
  // The mark does not move the time, unlike a rename or a cover change made by the user.
  EXPECT_EQ(Stored(1).updated_at, At(1));
  EXPECT_EQ(Stored(8).dirty, 0);
  EXPECT_EQ(Stored(9).dirty, 1);
  // Collection 5 is on the service but has no cover, so the medium does not concern it.
  EXPECT_EQ(Stored(5).dirty, 0);
}

TEST_F(CollectionQueriesTest, TheServicesViewIsStoredCleanAndCountsTheRowsChanged) {
  lib_.Exec("UPDATE collection SET dirty = 0 WHERE id = 2");  // no edit waits for a push
  // Collection 2 had no remote id until now; this call gives it c2 and version 1 along with the
  // other values. The result is the number of rows changed.
  auto n = lib_.q().SetRemoteCollectionInfo(Bg(), {.name = "new album",
                                                   .cover_media_id = 2,
                                                   .updated_at = At(60),
                                                   .version = 1,
                                                   .remote_id = "c2",
                                                   .id = 2});
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 1);
  const Collection pushed = Stored(2);
  EXPECT_EQ(pushed.dirty, 0);
  EXPECT_EQ(pushed.remote_id, "c2");
  EXPECT_EQ(pushed.cover_media_id, 2);
  EXPECT_EQ(pushed.version, 1);
  EXPECT_EQ(pushed.updated_at, At(60));

  // Raises the permission of collection 6 from 0 to 1. No cover is passed and the row still has
  // none afterwards.
  auto share = lib_.q().SetReceivedShareInfo(Bg(), {.name = "now rw",
                                                    .updated_at = At(61),
                                                    .version = 9,
                                                    .remote_id = "c6",
                                                    .permission = 1,
                                                    .id = 6});
  ASSERT_TRUE(share);
  EXPECT_EQ(*share, 1);
  EXPECT_EQ(Stored(6).permission, 1);
  EXPECT_EQ(Stored(6).cover_media_id, std::nullopt);

  // A kept local change: only the service's id, version and time, and the dirty mark.
  lib_.Exec("UPDATE collection SET name = 'edited', dirty = 1 WHERE id = 2");
  // The parameters hold no name or cover, so "edited" and cover 2 stay while the version goes from
  // 1 to 2 and the time from At(60) to At(70). The row stays dirty.
  auto kept = lib_.q().KeepCollectionEdit(
      Bg(), {.updated_at = At(70), .version = 2, .remote_id = "c2", .id = 2});
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, 1);
  const Collection edited = Stored(2);
  EXPECT_EQ(std::tuple(edited.name, edited.dirty, edited.version, edited.updated_at),
            std::tuple("edited", 1, 2, At(70)));
  EXPECT_EQ(edited.cover_media_id, 2);

  // An id that is not there is no error: the call succeeds with a count of 0, so a caller that
  // cares must look at the count.
  auto missing =
      lib_.q().SetRemoteCollectionInfo(Bg(), {.name = "x", .updated_at = At(1), .id = 99});
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, 0);
  auto missing_share =
      lib_.q().SetReceivedShareInfo(Bg(), {.name = "x", .updated_at = At(1), .id = 99});
  ASSERT_TRUE(missing_share);
  EXPECT_EQ(*missing_share, 0);
}

TEST_F(CollectionQueriesTest, WritesThatLeaveTheFlagsAlone) {
  // Collection 6 has permission 0, where the local cover edit is refused. This statement sets the
  // cover all the same, and neither it nor the share link touches the dirty mark or the time.
  ASSERT_TRUE(lib_.q().UpdateCollectionCoverRemote(Bg(), {.cover_media_id = 3, .id = 6}));
  ASSERT_TRUE(lib_.q().SetCollectionShareLink(Bg(), {.share_link = "https://l#p", .id = 6}));
  const Collection c = Stored(6);
  EXPECT_EQ(c.cover_media_id, 3);
  EXPECT_EQ(c.share_link, "https://l#p");
  EXPECT_EQ(c.dirty, 0);
  EXPECT_EQ(c.updated_at, At(1));
  // An absent link removes the stored one.
  ASSERT_TRUE(lib_.q().SetCollectionShareLink(Bg(), {.share_link = std::nullopt, .id = 6}));
  EXPECT_EQ(Stored(6).share_link, std::nullopt);
}

TEST_F(CollectionQueriesTest, DeletionMarksThenRemovesTheRowWithItsMemberships) {
  // Three memberships: media 1 and 2 in collection 1, and medium 2 in collection 2 as well.
  lib_.Exec(
      "INSERT INTO collection_media (media_id, collection_id, updated_at) VALUES "
      "(1, 1, '2024-01-01 00:00:00'), (2, 1, '2024-01-01 00:00:00'), "
      "(2, 2, '2024-01-01 00:00:00')");
  // Despite its name this statement keeps the row. It sets state 1 and the dirty mark, which hides
  // the collection from GetCollections while FindCollectionById still returns it.
  ASSERT_TRUE(lib_.q().DeleteRemoteCollection(Bg(), {.updated_at = At(9), .id = 1}));
  const Collection marked = Stored(1);
  EXPECT_EQ(marked.dirty, 1);
  EXPECT_EQ(marked.state, 1);
  EXPECT_EQ(marked.updated_at, At(9)) << "a deletion is stamped as every edit is";
  auto shown = lib_.q().GetCollections(Bg());
  ASSERT_TRUE(shown);
  EXPECT_EQ(Ids(*shown), (std::vector<int64_t>{7, 6, 5, 2}));

  ASSERT_TRUE(lib_.q().DeleteLocalCollection(Bg(), 1));
  EXPECT_THAT(lib_.q().FindCollectionById(Bg(), 1), FailsWithNoRows());
  // Two of the three memberships went with collection 1; the one of collection 2 is left.
  EXPECT_EQ(lib_.Count("collection_media"), 1);
  // Deleting a row that is already gone succeeds.
  EXPECT_TRUE(lib_.q().DeleteLocalCollection(Bg(), 1));

  ASSERT_TRUE(lib_.q().ClearLocalCollections(Bg()));
  EXPECT_EQ(lib_.Count("collection"), 0);
  EXPECT_EQ(lib_.Count("collection_media"), 0);
}

TEST_F(CollectionQueriesTest, DeletingTheCoverMediumLeavesNoCoverAndTheFlagAsItWas) {
  Store({.id = 8, .name = "dirty cover", .cover_media_id = 1, .dirty = 1, .updated_at = At(1)});
  // The statement names only the media table, so it is the schema that empties the cover of
  // collections 1 and 8. One is clean and the other dirty, which shows that the flag is kept
  // either way.
  lib_.Exec("DELETE FROM media WHERE id = 1");
  EXPECT_EQ(Stored(1).cover_media_id, std::nullopt);
  EXPECT_EQ(Stored(1).dirty, 0);
  EXPECT_EQ(Stored(8).cover_media_id, std::nullopt);
  EXPECT_EQ(Stored(8).dirty, 1);
}

}  // namespace
}  // namespace brendolax::db
