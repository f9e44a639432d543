/*
 * Runs the read-side media queries against a MediaLibrary that each test creates for itself. Most
 * tests fill it through AddMixedMedia and compare ids, counts or single rows with values worked
 * out by hand from that fixture. List and count operations are described as tables, ListCases and
 * CountCases, and each table is run twice: once on the mixed media with its expected values, once
 * on an empty library. The remaining tests cover what a list of ids cannot show: column values,
 * absent results, label relations and the logged statement text. Because the fixture is shared, a
 * changed medium can shift expectations in several tests.
 */
#include "core/db/queries/media_lookup_queries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/db/queries/testing/media_library.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::Ids;
using ::testing::IsEmpty;
using testing::MediaLibrary;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

// A fresh background context for each call, so no case depends on the context of another.
base::Context Bg() { return base::Context::Background(); }

// Twenty bytes is the length of a SHA-1 digest. Media 1, 3 and 5 share kShaA in different states,
// so a lookup by this hash shows which states it lets through.
const Bytes kShaA(20, 0xaa), kShaB(20, 0xbb), kShaC(20, 0xcc);
// The tests treat these bytes as opaque: they must come back unchanged, and their presence is what
// makes a medium count as having metadata (1, 2, 3, 7, 8 and 9 in the mixed library).
const Bytes kMeta = {0x12, 0x05, 'a', '.', 'j', 'p', 'g'};

// One library with a medium of every kind the statements tell apart. Ids are fixed;
// sort keys do not follow them, so that ordered lists show their order.
void AddMixedMedia(const MediaLibrary& lib) {
  // Several media exist to sit on one side of a single condition. Medium 8 repeats the file name
  // of 1 but has no local reference and comes from a share; 10 is queued yet already has a remote
  // id; 6 has error_count 3, exactly the exclusive bound the cases pass; 11 has neither a local
  // nor a remote reference. A medium added here must be weighed against the expected ids and
  // counts below.
  lib.Insert({
      {.id = 1,
       .sha1 = kShaA,
       .remote_id = "r1",
       .local_reference = "l1",
       .meta_data = kMeta,
       .state = 1,
       .file_name = "a.jpg",
       .sort_order = 500,
       .liked = 1,
       .xxh3 = 11},
      {.id = 2,
       .sha1 = kShaB,
       .remote_id = "r2",
       .meta_data = kMeta,
       .type = 1,
       .state = 1,
       .file_name = "b.mov",
       .sort_order = 700,
       .error_count = 2,
       .dirty = 1},
      {.id = 3,
       .sha1 = kShaA,
       .remote_id = "r3",
       .local_reference = "l3",
       .meta_data = kMeta,
       .state = 2,
       .file_name = "c.jpg",
       .sort_order = 600,
       .liked = 1,
       .xxh3 = 12},
      {.id = 4, .remote_id = "r4", .state = 3, .file_name = "d.jpg", .sort_order = 400, .dirty = 1},
      {.id = 5,
       .sha1 = kShaA,
       .local_reference = "l5",
       .state = -5,
       .file_name = "e.jpg",
       .sort_order = 900,
       .error_count = 1},
      {.id = 6,
       .local_reference = "l6",
       .type = 2,
       .state = -5,
       .file_name = "f.jpg",
       .sort_order = 800,
       .error_count = 3,
       .hidden = 1},
      {.id = 7,
       .local_reference = "l7",
       .meta_data = kMeta,
       .state = -6,
       .file_name = "g.jpg",
       .sort_order = 300},
      {.id = 8,
       .sha1 = kShaC,
       .remote_id = "r8",
       .meta_data = kMeta,
       .state = 1,
       .file_name = "a.jpg",
       .sort_order = 1000,
       .liked = 1,
       .hidden = 1,
       .xxh3 = 13,
       .from_share = true},
      {.id = 9,
       .remote_id = "r9",
       .meta_data = kMeta,
       .type = 1,
       .state = 2,
       .file_name = "h.mov",
       .sort_order = 200,
       .xxh3 = 14,
       .from_share = true},
      {.id = 10,
       .remote_id = "r10",
       .local_reference = "l10",
       .state = -5,
       .file_name = "i.jpg",
       .sort_order = 100},
      {.id = 11, .state = -6, .file_name = "j.jpg", .sort_order = 50},
      {.id = 12, .local_reference = "l12", .state = -5, .file_name = "k.jpg", .sort_order = 950},
  });
}

using IdsOf = std::function<base::Result<std::vector<int64_t>>(const Db&)>;

// The ids of the media a list operation returns.
template <class Call>
IdsOf MediaIds(Call call) {
  // The callable is captured by value because the returned function outlives this call: it is
  // stored in a ListCase and run later.
  return [call](const Db& q) -> base::Result<std::vector<int64_t>> {
    auto media = call(q);
    // A failed query passes its error on instead of an empty list, so the tests can tell a failure
    // from a query that matched nothing.
    if (!media) return media.error();
    // Ids is applied to full media as well as to the two narrower row types, which lets lists with
    // different row types share one table.
    return Ids(*media);
  };
}

// One list operation with fixed arguments and the ids it must return from the mixed library. The
// empty-library test runs the same cases but ignores `want` and `ordered`.
struct ListCase {
  const char* name;
  IdsOf run;
  std::vector<int64_t> want;
  bool ordered;  // by sort key (or id) as the statement orders
};

// Builds the table anew on each call; nothing is queried until a case's `run` is given a Db.
// GetCacheableMedia already returns ids and so goes in without MediaIds.
std::vector<ListCase> ListCases() {
  using Q = const Db&;
  // Ordered expectations follow sort_order downwards: GetLocalOnlyItems gives 12 (950), 5 (900), 6
  // (800), 7 (300), 10 (100), and GetFailedMedia adds 11 (50), which has no local file. The liked
  // list is 3 (600) before 1 (500); medium 8 has the highest key, 1000, but belongs to a share.
  // The "absent" cases pass an empty optional, which must not match the media whose hash is NULL.
  return {
      {"GetAllMedia",
       MediaIds([](Q q) { return q.GetAllMedia(Bg()); }),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       false},
      {"GetAllMediaWithState",
       MediaIds([](Q q) { return q.GetAllMediaWithState(Bg(), -5); }),
       {5, 6, 10, 12},
       false},
      {"GetDownloadableMedia",
       MediaIds([](Q q) { return q.GetDownloadableMedia(Bg()); }),
       {1, 2, 3, 8, 9},
       false},
      {"GetCacheableMedia",
       [](Q q) { return q.GetCacheableMedia(Bg()); },
       {1, 2, 3, 8, 9, 10},
       false},
      {"GetLocallyModifiedMedia",
       MediaIds([](Q q) { return q.GetLocallyModifiedMedia(Bg()); }),
       {2, 4},
       false},
      {"GetLocalAvailableMedia",
       MediaIds([](Q q) { return q.GetLocalAvailableMedia(Bg()); }),
       {1, 3, 5, 6, 7, 10, 12},
       false},
      {"GetLocalOnlyItems",
       MediaIds([](Q q) { return q.GetLocalOnlyItems(Bg()); }),
       {12, 5, 6, 7, 10},
       true},
      {"GetFailedMedia",
       MediaIds([](Q q) { return q.GetFailedMedia(Bg()); }),
       {12, 5, 6, 7, 10, 11},
       true},
      {"GetFailedUploads", MediaIds([](Q q) { return q.GetFailedUploads(Bg()); }), {5, 6, 2}, true},
      {"GetLikedMedia", MediaIds([](Q q) { return q.GetLikedMedia(Bg()); }), {3, 1}, true},
      {"GetHiddenMedia", MediaIds([](Q q) { return q.GetHiddenMedia(Bg()); }), {6}, true},
      {"GetTrashedMedia", MediaIds([](Q q) { return q.GetTrashedMedia(Bg()); }), {3}, true},
      {"FindMediaBySha1",
       MediaIds([](Q q) { return q.FindMediaBySha1(Bg(), kShaA); }),
       {1, 3, 5},
       false},
      {"FindMediaBySha1 absent",
       MediaIds([](Q q) { return q.FindMediaBySha1(Bg(), {}); }),
       {},
       false},
      {"FindMediaByXXH3", MediaIds([](Q q) { return q.FindMediaByXXH3(Bg(), 12); }), {3}, false},
      {"FindMediaByXXH3 absent",
       MediaIds([](Q q) { return q.FindMediaByXXH3(Bg(), {}); }),
       {},
       false},
      {"FindNonLocalBySha1",
       MediaIds([](Q q) { return q.FindNonLocalBySha1(Bg(), kShaA); }),
       {1, 3},
       false},
      {"FindRemoteOnlyByFileName",
       MediaIds([](Q q) { return q.FindRemoteOnlyByFileName(Bg(), "a.jpg"); }),
       {8},
       false},
      {"FindRemoteOnlyByFileName other case",
       MediaIds([](Q q) { return q.FindRemoteOnlyByFileName(Bg(), "A.jpg"); }),
       {},
       false},
      {"GetItemsWithoutXxh3",
       MediaIds([](Q q) { return q.GetItemsWithoutXxh3(Bg()); }),
       {2},
       false},
      {"GetMediaHashes",
       MediaIds([](Q q) { return q.GetMediaHashes(Bg()); }),
       {1, 2, 3, 8, 9},
       false},
      {"GetLikedMediaPage second",
       MediaIds([](Q q) { return q.GetLikedMediaPage(Bg(), {.limit = 1, .offset = 1}); }),
       {1},
       true},
      {"GetLikedMediaPage beyond",
       MediaIds([](Q q) { return q.GetLikedMediaPage(Bg(), {.limit = 5, .offset = 2}); }),
       {},
       true},
      {"GetLikedMediaPage negative limit",
       MediaIds([](Q q) { return q.GetLikedMediaPage(Bg(), {.limit = -1, .offset = 0}); }),
       {3, 1},
       true},
      {"GetHiddenMediaPage",
       MediaIds([](Q q) { return q.GetHiddenMediaPage(Bg(), {.limit = 10, .offset = 0}); }),
       {6},
       true},
      {"GetTrashedMediaPage",
       MediaIds([](Q q) { return q.GetTrashedMediaPage(Bg(), {.limit = 10, .offset = 0}); }),
       {3},
       true},
      {"GetUnfinishedItems from the start",
       MediaIds([](Q q) {
         // Of the queued photos 5, 10 and 12, medium 10 drops out because it has a remote id. The
         // order is by id, not by sort key: 12 has the larger key (950 against 900) and still
         // comes second.
         return q.GetUnfinishedItems(Bg(), {.error_count = 3, .type = 0, .id = 0, .limit = 100});
       }),
       {5, 12},
       true},
      {"GetUnfinishedItems after a cursor",
       MediaIds([](Q q) {
         // The cursor is exclusive: with id 5, medium 5 is not returned again, and paging goes on
         // with 12.
         return q.GetUnfinishedItems(Bg(), {.error_count = 3, .type = 0, .id = 5, .limit = 100});
       }),
       {12},
       true},
      {"GetUnfinishedItems one page",
       MediaIds([](Q q) {
         // The limit cuts after the lowest id, so the page ends at 5, the cursor the case above
         // continues from.
         return q.GetUnfinishedItems(Bg(), {.error_count = 3, .type = 0, .id = 0, .limit = 1});
       }),
       {5},
       true},
      {"GetUnfinishedItems errors bound",
       MediaIds([](Q q) {
         // Medium 6 is the only queued one of type 2, and its error_count of 3 is not below the
         // bound of 3, so nothing is left.
         return q.GetUnfinishedItems(Bg(), {.error_count = 3, .type = 2, .id = 0, .limit = 100});
       }),
       {},
       true},
      {"GetUploads",
       MediaIds([](Q q) { return q.GetUploads(Bg(), {.state = -5, .error_count = 3}); }),
       {12, 5, 10},
       true},
  };
}

// Checks both membership and, where the statement promises one, order.
TEST(MediaLookupQueriesTest, ListsSelectAndOrderTheirMedia) {
  MediaLibrary lib;
  AddMixedMedia(lib);
  for (const ListCase& c : ListCases()) {
    auto got = c.run(lib.db());
    // The message is evaluated only when the assertion fails, so error() is not called on a
    // successful result. A failure ends the whole test, since *got could not be read afterwards;
    // the cases after it do not run.
    ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
    if (c.ordered) {
      EXPECT_THAT(*got, ElementsAreArray(c.want)) << c.name;
    } else {
      // Statements without an ORDER BY promise no sequence, so comparing positions here would tie
      // the test to how the rows happen to be read.
      EXPECT_THAT(*got, UnorderedElementsAreArray(c.want)) << c.name;
    }
  }
}

// An empty table must give a successful, empty list; ErrNoRows() belongs to the one-row lookups.
TEST(MediaLookupQueriesTest, ListsOnAnEmptyLibraryAreEmpty) {
  MediaLibrary lib;
  for (const ListCase& c : ListCases()) {
    auto got = c.run(lib.db());
    ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
    EXPECT_THAT(*got, IsEmpty()) << c.name;
  }
}

// One count operation with fixed arguments and its expected result on the mixed library; the
// empty-library test expects 0 in place of `want`.
struct CountCase {
  const char* name;
  std::function<base::Result<int64_t>(const Db&)> run;
  int64_t want;
};

std::vector<CountCase> CountCases() {
  using Q = const Db&;
  // The grid count of 7 is media 1, 2, 5, 7, 10, 11 and 12: 6 is hidden, 8 is hidden and shared,
  // and 3, 4 and 9 are trashed or tombstones. With the error bound at 3, the queued media are 5,
  // 10 and 12, which gives 3 unfinished items; medium 10 has a remote id, so the upload count is
  // 2.
  return {
      {"CountMediaGridMedia", [](Q q) { return q.CountMediaGridMedia(Bg()); }, 7},
      {"CountLikedMedia", [](Q q) { return q.CountLikedMedia(Bg()); }, 2},
      {"CountHiddenMedia", [](Q q) { return q.CountHiddenMedia(Bg()); }, 1},
      {"CountTrashedMedia", [](Q q) { return q.CountTrashedMedia(Bg()); }, 1},
      // Uploaded media of a share count here.
      {"GetMediaCount photos", [](Q q) { return q.GetMediaCount(Bg(), 0); }, 2},
      {"GetMediaCount videos", [](Q q) { return q.GetMediaCount(Bg(), 1); }, 1},
      // Queued media with a remote id count here, not in the upload count.
      {"CountUnfinishedItems", [](Q q) { return q.CountUnfinishedItems(Bg(), 3); }, 3},
      {"CountUnfinishedItemsByType photos",
       [](Q q) { return q.CountUnfinishedItemsByType(Bg(), {.error_count = 3, .type = 0}); }, 3},
      {"CountUnfinishedItemsByType live photos",
       [](Q q) { return q.CountUnfinishedItemsByType(Bg(), {.error_count = 3, .type = 2}); }, 0},
      {"GetUploadCount", [](Q q) { return q.GetUploadCount(Bg(), 3); }, 2},
  };
}

TEST(MediaLookupQueriesTest, CountsCountTheirMedia) {
  MediaLibrary lib;
  AddMixedMedia(lib);
  for (const CountCase& c : CountCases()) {
    auto got = c.run(lib.db());
    ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

// A count over no rows is still a result: the call must succeed with 0 and not report missing
// rows.
TEST(MediaLookupQueriesTest, CountsOnAnEmptyLibraryAreZero) {
  MediaLibrary lib;
  for (const CountCase& c : CountCases()) {
    auto got = c.run(lib.db());
    ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
    EXPECT_EQ(*got, 0) << c.name;
  }
}

TEST(MediaLookupQueriesTest, FindMediaByIdReadsEveryColumn) {
  MediaLibrary lib;
  // Nearly every field is set to something other than its default, so a column that is skipped or
  // read into the wrong field shows up in the comparison. The negative xxh3 checks that the sign
  // survives storage, and owner_id is left unset to cover a NULL.
  const Medium full{.id = 42,
                    .sha1 = kShaA,
                    .ts = base::Time::FromUnix(1'700'000'000, 250'000'000, 3600),
                    .remote_id = "987654321",
                    .local_reference = "content://1",
                    .local_size = 12345,
                    .key = Bytes{},
                    .meta_data = kMeta,
                    .type = 2,
                    .state = 1,
                    .updated_at = base::Time::FromUnix(1'700'000'100),
                    .file_name = "live.heic",
                    .sort_order = 77,
                    .error_count = 1,
                    .version = 4,
                    .format = 2,
                    .error_message = "timeout",
                    .local_bucket = "Camera",
                    .liked = 1,
                    .hidden = 1,
                    .dirty = 1,
                    .xxh3 = -5,
                    .from_share = true};
  lib.Insert(full);
  auto got = lib.db().FindMediaById(Bg(), 42);
  ASSERT_TRUE(got) << got.error().Message();
  // A non-const copy, since Columns() on the row types is a non-const method that ties references
  // to the fields, while `full` is const.
  Medium want = full;
  EXPECT_EQ(got->Columns(), want.Columns());
  // The third argument of FromUnix above is the offset. It is checked by itself so that it stays
  // covered even if comparing two times looks only at the instant.
  EXPECT_EQ(got->ts->OffsetSeconds(), 3600);
  // An empty key is kept apart from an absent one.
  EXPECT_TRUE(got->key.has_value());
  EXPECT_FALSE(got->owner_id.has_value());
}

TEST(MediaLookupQueriesTest, OneRowLookupsFindTheirMediumOrReportNoRows) {
  MediaLibrary lib;
  AddMixedMedia(lib);
  const Db& q = lib.db();
  // The lookups run while this array is built, before the loop checks the first of them. Zero can
  // stand for "no row" because the fixture's ids start at 1.
  const struct {
    const char* name;
    base::Result<Medium> got;
    int64_t want;  // 0: no row
  } cases[] = {
      {"by id", q.FindMediaById(Bg(), 7), 7},
      {"by missing id", q.FindMediaById(Bg(), 99), 0},
      {"by local reference", q.FindMediaByLocalReference(Bg(), "l3"), 3},
      {"by absent local reference", q.FindMediaByLocalReference(Bg(), std::nullopt), 0},
      {"by remote id", q.FindMediaByRemoteId(Bg(), "r2"), 2},
      {"by unknown remote id", q.FindMediaByRemoteId(Bg(), "r99"), 0},
      {"by absent remote id", q.FindMediaByRemoteId(Bg(), std::nullopt), 0},
  };
  for (const auto& c : cases) {
    if (c.want == 0) {
      ASSERT_FALSE(c.got) << c.name;
      // Any other error fails the case: a missing medium must be recognisable as ErrNoRows(), not
      // merely as a failed call.
      EXPECT_TRUE(c.got.error().Is(ErrNoRows())) << c.name << ": " << c.got.error().Message();
    } else {
      ASSERT_TRUE(c.got) << c.name << ": " << c.got.error().Message();
      EXPECT_EQ(c.got->id, c.want) << c.name;
    }
  }
}

TEST(MediaLookupQueriesTest, GetMetaDataGivesEmptyBytesForNullAndNoRowsForMissing) {
  MediaLibrary lib;
  AddMixedMedia(lib);
  EXPECT_EQ(lib.db().GetMetaData(Bg(), 1).value(), kMeta);
  // Medium 4 exists but was inserted without metadata, so the call succeeds with empty bytes. Id
  // 99 has no row at all, which must be an error; callers can thus tell the two apart.
  EXPECT_THAT(lib.db().GetMetaData(Bg(), 4).value(), IsEmpty());
  auto missing = lib.db().GetMetaData(Bg(), 99);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(ErrNoRows()));
}

TEST(MediaLookupQueriesTest, GetAllLocalIdentifiersListsEachReferenceOnce) {
  MediaLibrary lib;
  AddMixedMedia(lib);
  auto got = lib.db().GetAllLocalIdentifiers(Bg());
  ASSERT_TRUE(got) << got.error().Message();
  // The match is exact, so the media without a local reference (2, 4, 8, 9 and 11) must not add a
  // NULL entry.
  EXPECT_THAT(*got, UnorderedElementsAre("l1", "l3", "l5", "l6", "l7", "l10", "l12"));
}

TEST(MediaLookupQueriesTest, HashRowsCarryTheirHashes) {
  MediaLibrary lib;
  AddMixedMedia(lib);
  auto hashes = lib.db().GetMediaHashes(Bg());
  ASSERT_TRUE(hashes) << hashes.error().Message();
  // Which ids come back is pinned by the GetMediaHashes case in ListCases; here the values are
  // checked. Medium 9 has an xxh3 and no sha1, so one hash is enough for a row to qualify, and the
  // missing one stays absent.
  for (const GetMediaHashesRow& row : *hashes) {
    EXPECT_TRUE(row.sha1 || row.xxh3) << row.id;
    if (row.id == 9) {
      EXPECT_FALSE(row.sha1.has_value());
      EXPECT_EQ(row.xxh3, 14);
    }
  }
  auto without = lib.db().GetItemsWithoutXxh3(Bg());
  ASSERT_TRUE(without) << without.error().Message();
  // Asserted before the indexing below, which needs an element. Medium 2 is the one uploaded or
  // trashed medium that has metadata and no xxh3.
  ASSERT_EQ(without->size(), 1u);
  EXPECT_FALSE((*without)[0].xxh3.has_value());
  EXPECT_EQ((*without)[0].meta_data, kMeta);
  EXPECT_EQ((*without)[0].file_name, "b.mov");
}

TEST(MediaLookupQueriesTest, GetNotIndexedMediaItemsCountsOnlyActiveRelationsOfTheType) {
  MediaLibrary lib;
  AddMixedMedia(lib);
  // Label 1 is of type 3 and label 2 of type 1. In the relation rows the last value is the state,
  // 0 for active and 1 for deleted. Medium 1 thus has an active relation to a label of type 3 and
  // is the one the query below must leave out.
  ASSERT_TRUE(lib.db().ExecContext(Bg(), R"sql(
      INSERT INTO search_label (id, language, label_type, text, autocomplete_order, dirty, state)
        VALUES (1, 0, 3, 'cat', 0, 0, 0), (2, 0, 1, 'Rome', 0, 0, 0);
      INSERT INTO search_label_media (media_id, label_id, dirty, state)
        VALUES (1, 1, 0, 0), (2, 1, 0, 1), (3, 2, 0, 0);)sql"));
  // With metadata, neither ignored, tombstoned nor from a share: 1, 2, 3. Medium 2's only
  // relation to a things label is deleted, medium 3's label is of another type.
  auto got = lib.db().GetNotIndexedMediaItems(Bg(), 3);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_THAT(Ids(*got), UnorderedElementsAre(2, 3));
}

TEST(MediaLookupQueriesTest, LogsTheStatementWithoutItsNameLine) {
  MediaLibrary lib;
  // The library is empty, so the lookup fails with no row; the statement must be logged all the
  // same.
  ASSERT_FALSE(lib.db().FindMediaById(Bg(), 1));
  EXPECT_THAT(lib.log().Text(),
              HasSubstr("SELECT id, sha1, ts, remote_id, local_reference, local_size, \\\"key\\\", "
                        "meta_data, type, state, updated_at, file_name, sort_order, error_count, "
                        "version, format, error_message, local_bucket, liked, hidden, dirty, "
                        "xxh3, from_share, owner_id, local_mtime_ns FROM media WHERE id = ? "));
  // The leading colons are needed: inside this namespace, plain `testing` refers to the project's
  // own test helpers, not to GoogleTest.
  EXPECT_THAT(lib.log().Text(), ::testing::Not(HasSubstr("-- name")));
}

}  // namespace
}  // namespace brendolax::db
