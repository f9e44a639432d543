/*
 * Runs the write queries of media against a small SQLite library and checks the rows they leave
 * behind. Updates and deletes go through a table: WriteCases() pairs a call with the edit it
 * should make, and one test refills the library for each case, applies that edit to a snapshot
 * taken before the write, and compares whole rows, so a stray change to a bystander row fails as
 * well. The remaining tests cover what such a table cannot express: repetition, refused
 * constraints, the rows that inserts return, effects on related tables, and the text form of
 * times.
 */
#include "core/db/queries/media_write_queries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/db/queries/testing/media_library.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {
namespace {

using ::testing::IsEmpty;
using testing::MediaLibrary;

base::Context Bg() { return base::Context::Background(); }

using Rows = std::map<int64_t, Medium>;
using Q = const Db&;

// Opaque content as far as these tests go: it is written and compared byte for byte, and nothing
// here decodes it.
const Bytes kMeta = {0x12, 0x05, 'b', '.', 'j', 'p', 'g'};
const Bytes kSha(20, 0x5a);
// The instant 2024-03-09 16:00:00.5 UTC seen at two hours behind UTC, so its wall clock reads
// 14:00:00.5. The half second and the nonzero offset make a lost fraction or a dropped offset
// visible.
const base::Time kT = base::Time::FromUnix(1'710'000'000, 500'000'000, -7200);
// Differs from kT so that a query taking both a capture time and an edit time cannot pass with the
// two swapped.
const base::Time kEdited = base::Time::FromUnix(1'720'000'000, 250'000'000, 3600);

// The ids are fixed because the cases address rows by number. Rows 1, 2 and 9 have no remote id
// and a negative state; rows 3 to 8 have one. Several rows differ in one respect that a WHERE
// clause must notice: 4 and 5 in from_share, 6 and 7 in dirty, 2 and 9 in local_bucket and type. A
// new row or a changed value here can alter the expected result of many cases.
void AddLibrary(const MediaLibrary& lib) {
  lib.Insert({
      {.id = 1,
       .local_reference = "l1",
       .state = -6,
       .file_name = "a.jpg",
       .error_count = 2,
       .error_message = "x",
       .local_bucket = "Camera"},
      {.id = 2,
       .local_reference = "l2",
       .type = 1,
       .state = -5,
       .file_name = "b.mov",
       .error_count = 1,
       .local_bucket = "Camera"},
      {.id = 3, .remote_id = "r3", .local_reference = "l3", .state = 1, .file_name = "c.jpg"},
      {.id = 4, .remote_id = "r4", .state = 2, .file_name = "d.jpg"},
      {.id = 5, .remote_id = "r5", .state = 2, .file_name = "e.jpg", .from_share = true},
      {.id = 6, .remote_id = "r6", .state = 3, .file_name = "f.jpg"},
      {.id = 7, .remote_id = "r7", .state = 3, .file_name = "g.jpg", .dirty = 1},
      {.id = 8, .remote_id = "r8", .state = 1, .file_name = "h.jpg", .from_share = true},
      {.id = 9, .local_reference = "l9", .state = -5, .file_name = "i.jpg"},
  });
}

// What a write returns: the changed-row count of an :execrows statement, nothing else.
using Outcome = base::Result<std::optional<int64_t>>;

// Adapts a query that reports only success or failure. BX_TRY hands an error straight back;
// success becomes nullopt, which is distinct from a count of 0.
template <class F>
std::function<Outcome(Q)> Plain(F f) {
  return [f](Q q) -> Outcome {
    BX_TRY(f(q));
    return std::nullopt;
  };
}
// Adapts a query that returns its changed-row count, so that a case can tell a write that matched
// nothing (0) from one that reports no count (nullopt).
template <class F>
std::function<Outcome(Q)> Counted(F f) {
  return [f](Q q) -> Outcome { return std::optional<int64_t>(BX_TRY(f(q))); };
}

// One row of the table. The write and the expectation are kept apart: run touches only the
// database, change only the in-memory copy.
struct WriteCase {
  const char* name;
  std::function<Outcome(Q)> run;
  // Stays empty for Plain writes and must be set for Counted ones, since it is compared with the
  // outcome as an optional.
  std::optional<int64_t> count;  // for :execrows
  // Applies the expected change to the rows as they were.
  std::function<void(Rows&)> change;
};

// The expected edits name only what differs from AddLibrary, so a field that a case passes but
// does not list is either already at that value or must be left alone by the query. Near misses
// sit beside the matching cases, with an empty change. An absent key is one of them:
// DeleteMediaByRemoteId with nullopt must not remove rows 1, 2 and 9, although they have no remote
// id.
std::vector<WriteCase> WriteCases() {
  return {
      {"MarkForUpload of an ignored medium",
       Plain([](Q q) { return q.MarkForUpload(Bg(), {.state = -5, .id = 1, .state_2 = -6}); }),
       {},
       [](Rows& r) {
         // state is the new value and state_2 the one the row must have now: row 1 goes from -6 to
         // -5. Rows 2 (already -5) and 3 (state 1) do not match in the next two cases, so row 2
         // even keeps its error count of 1.
         r[1].state = -5;
         // The count drops from 2 to 0, but the message "x" is expected to stay.
         r[1].error_count = 0;
       }},
      {"MarkForUpload of a queued medium",
       Plain([](Q q) { return q.MarkForUpload(Bg(), {.state = -5, .id = 2, .state_2 = -6}); }),
       {},
       [](Rows&) {}},
      {"MarkForUpload of an uploaded medium",
       Plain([](Q q) { return q.MarkForUpload(Bg(), {.state = -5, .id = 3, .state_2 = -6}); }),
       {},
       [](Rows&) {}},
      {"SwapNotUploadedBackupState to manual",
       Plain([](Q q) { return q.SwapNotUploadedBackupState(Bg(), {.state = -6, .state_2 = -5}); }),
       {},
       [](Rows& r) { r[2].state = r[9].state = -6; }},
      {"SwapNotUploadedBackupState to queued",
       Plain([](Q q) { return q.SwapNotUploadedBackupState(Bg(), {.state = -5, .state_2 = -6}); }),
       {},
       [](Rows& r) { r[1].state = -5; }},
      {"SetMediaState",
       Plain([](Q q) { return q.SetMediaState(Bg(), {.state = -6, .id = 9}); }),
       {},
       [](Rows& r) { r[9].state = -6; }},
      {"UploadIncrementError",
       Plain([](Q q) { return q.UploadIncrementError(Bg(), {.error_message = "boom", .id = 2}); }),
       {},
       [](Rows& r) {
         // Row 2 starts with one error, so a single increment gives 2.
         r[2].error_count = 2;
         r[2].error_message = "boom";
       }},
      {"UploadIncrementError without a message",
       Plain([](Q q) { return q.UploadIncrementError(Bg(), {.error_message = {}, .id = 1}); }),
       {},
       [](Rows& r) {
         // The count still rises, from 2 to 3, while the absent message overwrites the old "x"
         // with NULL rather than preserving it.
         r[1].error_count = 3;
         r[1].error_message.reset();
       }},
      {"SetMediaErrorMessage",
       Plain([](Q q) { return q.SetMediaErrorMessage(Bg(), {.error_message = "e", .id = 3}); }),
       {},
       [](Rows& r) { r[3].error_message = "e"; }},
      {"ResetUploadErrors",
       Plain([](Q q) { return q.ResetUploadErrors(Bg()); }),
       {},
       [](Rows& r) {
         // The reset takes no argument and is not limited by state, so uploaded and shared rows
         // are included.
         for (auto& [id, m] : r) {
           m.error_count = 0;
           m.error_message.reset();
         }
       }},
      {"EmptyTrash",
       Plain([](Q q) { return q.EmptyTrash(Bg(), kT); }),
       {},
       [](Rows& r) {
         // Row 4 is the only match. Row 5 has the same state 2 but came from a share, and must
         // stay as it is.
         r[4].state = 3;
         // The dirty flag is what keeps this row through a following ClearTombstoneMedia, which
         // removes row 6 (state 3, dirty 0) and leaves row 7 (state 3, dirty 1).
         r[4].dirty = 1;
         r[4].updated_at = kT;
       }},
      {"TombstoneMediaById",
       Plain([](Q q) { return q.TombstoneMediaById(Bg(), 7); }),
       {},
       [](Rows& r) { r[7].dirty = 0; }},
      {"ClearTombstoneMedia",
       Plain([](Q q) { return q.ClearTombstoneMedia(Bg()); }),
       {},
       [](Rows& r) { r.erase(6); }},
      {"EmptyTrash then ClearTombstoneMedia",
       Plain([](Q q) -> base::Result<> {
         // Stops at a failed first step, so the error reported belongs to the write that caused
         // it.
         BX_TRY(q.EmptyTrash(Bg(), kT));
         return q.ClearTombstoneMedia(Bg());
       }),
       {},
       [](Rows& r) {
         // Only the row that was clean beforehand goes. Row 4 has just reached state 3 but carries
         // dirty 1, so the clearing step passes it over.
         r.erase(6);
         r[4].state = 3;
         r[4].dirty = 1;
         r[4].updated_at = kT;
       }},
      {"SetImportData",
       Plain([](Q q) {
         return q.SetImportData(Bg(), {.meta_data = kMeta,
                                       .sha1 = kSha,
                                       .ts = kT,
                                       .sort_order = 77,
                                       .updated_at = kT,
                                       .xxh3 = -9,
                                       .id = 2});
       }),
       {},
       [](Rows& r) {
         // Upload state, error count and file name are not in this list, so an import that
         // disturbed them would fail the comparison.
         r[2].meta_data = kMeta;
         r[2].sha1 = kSha;
         r[2].ts = kT;
         r[2].sort_order = 77;
         r[2].updated_at = kT;
         // A negative value is ordinary here, because the hash is kept as a signed 64-bit integer.
         r[2].xxh3 = -9;
       }},
      {"SetRemoteMediaInformation", Counted([](Q q) {
         // Row 2 is a local medium with no remote id, so this shows it gaining one while keeping
         // its local reference, folder and error count.
         return q.SetRemoteMediaInformation(Bg(), {.file_name = "B.MOV",
                                                   .sha1 = kSha,
                                                   .xxh3 = 5,
                                                   .ts = kT,
                                                   .sort_order = 88,
                                                   .remote_id = "r2",
                                                   .key = Bytes{1, 2},
                                                   .meta_data = kMeta,
                                                   .type = 1,
                                                   .state = 1,
                                                   .updated_at = kT,
                                                   .version = 3,
                                                   .format = 1,
                                                   .liked = 1,
                                                   .hidden = 1,
                                                   .id = 2});
       }),
       1,
       [](Rows& r) {
         // The call also passes type 1, which row 2 already has, so type needs no line here. The
         // next case uses id 99 and expects a count of 0 with no row added: the query updates and
         // does not insert.
         Medium& m = r[2];
         m.file_name = "B.MOV";
         m.sha1 = kSha;
         m.xxh3 = 5;
         m.ts = kT;
         m.sort_order = 88;
         m.remote_id = "r2";
         m.key = Bytes{1, 2};
         m.meta_data = kMeta;
         m.state = 1;
         m.updated_at = kT;
         m.version = 3;
         m.format = 1;
         m.liked = m.hidden = 1;
       }},
      {"SetRemoteMediaInformation of a missing id",
       Counted([](Q q) { return q.SetRemoteMediaInformation(Bg(), {.file_name = "x", .id = 99}); }),
       0, [](Rows&) {}},
      {"SetUploadedMediaInformation of a queued medium", Counted([](Q q) {
         return q.SetUploadedMediaInformation(Bg(), {.remote_id = "r9",
                                                     .file_name = "I.JPG",
                                                     .key = Bytes{1, 2},
                                                     .version = 2,
                                                     .format = 1,
                                                     .state = 1,
                                                     .updated_at = kT,
                                                     .id = 9});
       }),
       1,
       [](Rows& r) {
         // Row 9 had no remote id, so the write may assign one, and every value passed is taken
         // over.
         Medium& m = r[9];
         m.remote_id = "r9";
         m.file_name = "I.JPG";
         m.key = Bytes{1, 2};
         m.version = 2;
         m.format = 1;
         m.state = 1;
         m.updated_at = kT;
       }},
      {"SetUploadedMediaInformation of a medium deleted meanwhile, given its id already",
       Counted([](Q q) {
         // The remote id passed equals the one stored, so the row matches although its state is 3
         // rather than a queued one.
         return q.SetUploadedMediaInformation(Bg(), {.remote_id = "r7",
                                                     .file_name = "g.jpg",
                                                     .key = Bytes{1, 2},
                                                     .version = 5,
                                                     .format = 1,
                                                     .state = 1,
                                                     .updated_at = kT,
                                                     .id = 7});
       }),
       1,
       [](Rows& r) {
         // State 1 and version 5 are passed but must not land: the row keeps state 3, its old
         // version and dirty 1, so a finished upload does not undo the deletion.
         r[7].key = Bytes{1, 2};
         r[7].format = 1;
         r[7].updated_at = kT;
       }},
      {"SetUploadedMediaInformation of a medium with another service id", Counted([](Q q) {
         // Row 3 already holds "r3". A different remote id must not replace it, and the count of 0
         // is how a caller learns that nothing was written.
         return q.SetUploadedMediaInformation(Bg(), {.remote_id = "r9", .state = 1, .id = 3});
       }),
       0, [](Rows&) {}},
      {"SetLocalMediaState of a queued medium",
       Counted([](Q q) { return q.SetLocalMediaState(Bg(), {.state = -6, .id = 9}); }), 1,
       [](Rows& r) { r[9].state = -6; }},
      {"SetLocalMediaState of an uploaded medium",
       Counted([](Q q) { return q.SetLocalMediaState(Bg(), {.state = -6, .id = 3}); }), 0,
       [](Rows&) {}},
      {"UpdateMediaItem",
       Plain([](Q q) {
         return q.UpdateMediaItem(Bg(), {.version = 4,
                                         .liked = 1,
                                         .hidden = 0,
                                         .state = 2,
                                         .updated_at = kT,
                                         .dirty = 1,
                                         .id = 3});
       }),
       {},
       [](Rows& r) {
         // hidden is passed as 0, the value the row already has, so it does not appear among the
         // changes.
         r[3].version = 4;
         r[3].liked = 1;
         r[3].state = 2;
         r[3].updated_at = kT;
         r[3].dirty = 1;
       }},
      {"UpdateMetaData",
       Counted([](Q q) { return q.UpdateMetaData(Bg(), {.meta_data = kMeta, .id = 3}); }), 1,
       [](Rows& r) {
         // No updated_at is passed, and the stored time is expected to survive instead of becoming
         // NULL. The row is still marked dirty.
         r[3].meta_data = kMeta;
         r[3].dirty = 1;
       }},
      {"UpdateMetaData of a user's edit", Counted([](Q q) {
         return q.UpdateMetaData(Bg(), {.meta_data = kMeta, .updated_at = kEdited, .id = 3});
       }),
       1,
       [](Rows& r) {
         r[3].meta_data = kMeta;
         // With a time given, the same query replaces the stored one. The case after this uses row
         // 8, which came from a share, and expects a count of 0.
         r[3].updated_at = kEdited;
         r[3].dirty = 1;
       }},
      {"UpdateMetaData of a shared medium",
       Counted([](Q q) { return q.UpdateMetaData(Bg(), {.meta_data = kMeta, .id = 8}); }), 0,
       [](Rows&) {}},
      {"UpdateTimestamp",
       Plain([](Q q) {
         return q.UpdateTimestamp(
             Bg(), {.ts = kT, .meta_data = kMeta, .sort_order = 5, .updated_at = kEdited, .id = 3});
       }),
       {},
       [](Rows& r) {
         // Capture time and edit time get different values, kT and kEdited, so each must reach its
         // own column.
         r[3].ts = kT;
         r[3].meta_data = kMeta;
         r[3].sort_order = 5;
         r[3].updated_at = kEdited;
         r[3].dirty = 1;
       }},
      {"UpdateTimestamp of a shared medium",
       Plain([](Q q) {
         // This query reports no count, so the refusal to touch shared row 8 shows only in the
         // unchanged rows.
         return q.UpdateTimestamp(
             Bg(), {.ts = kT, .meta_data = kMeta, .sort_order = 5, .updated_at = kEdited, .id = 8});
       }),
       {},
       [](Rows&) {}},
      {"SetMediaLocalReference cleared",
       Plain([](Q q) { return q.SetMediaLocalReference(Bg(), {.local_reference = {}, .id = 3}); }),
       {},
       [](Rows& r) { r[3].local_reference.reset(); }},
      {"SetMediaLocalBucket",
       Plain([](Q q) { return q.SetMediaLocalBucket(Bg(), {.local_bucket = "Screens", .id = 9}); }),
       {},
       [](Rows& r) { r[9].local_bucket = "Screens"; }},
      {"SetMediaSha1",
       Plain([](Q q) { return q.SetMediaSha1(Bg(), {.sha1 = kSha, .id = 9}); }),
       {},
       [](Rows& r) { r[9].sha1 = kSha; }},
      {"SetMediaSha1 empty",
       Plain([](Q q) { return q.SetMediaSha1(Bg(), {.sha1 = Bytes{}, .id = 9}); }),
       {},
       [](Rows& r) { r[9].sha1 = Bytes{}; }},
      {"SetMediaXxh3",
       Plain([](Q q) { return q.SetMediaXxh3(Bg(), {.xxh3 = INT64_MIN, .id = 9}); }),
       {},
       [](Rows& r) { r[9].xxh3 = INT64_MIN; }},
      {"SetSortOrder",
       Plain([](Q q) { return q.SetSortOrder(Bg(), {.sort_order = int64_t{1} << 40, .id = 9}); }),
       {},
       [](Rows& r) { r[9].sort_order = int64_t{1} << 40; }},
      {"ClearAllMedias",
       Plain([](Q q) { return q.ClearAllMedias(Bg()); }),
       {},
       [](Rows& r) { r.clear(); }},
      {"DeleteMediaById",
       Plain([](Q q) { return q.DeleteMediaById(Bg(), 3); }),
       {},
       [](Rows& r) { r.erase(3); }},
      {"DeleteMediaByRemoteId",
       Plain([](Q q) { return q.DeleteMediaByRemoteId(Bg(), "r4"); }),
       {},
       [](Rows& r) { r.erase(4); }},
      {"DeleteMediaByRemoteId absent",
       Plain([](Q q) { return q.DeleteMediaByRemoteId(Bg(), std::nullopt); }),
       {},
       [](Rows&) {}},
      {"DeleteNotImportedItem",
       Plain([](Q q) { return q.DeleteNotImportedItem(Bg(), "l1"); }),
       {},
       [](Rows& r) { r.erase(1); }},
      {"DeleteNotImportedItem of an uploaded medium",
       Plain([](Q q) { return q.DeleteNotImportedItem(Bg(), "l3"); }),
       {},
       [](Rows&) {}},
      {"DeleteNotImportedItem absent",
       Plain([](Q q) { return q.DeleteNotImportedItem(Bg(), std::nullopt); }),
       {},
       [](Rows&) {}},
      {"DeleteNotImportedMediaByCollection",
       Counted([](Q q) { return q.DeleteNotImportedMediaByCollection(Bg(), "Camera"); }), 2,
       [](Rows& r) {
         // Rows 1 and 2 are the ones in "Camera", hence the count of 2. With an empty folder name
         // only row 9 goes: rows 3 to 8 have no folder either, but they have been uploaded.
         r.erase(1);
         r.erase(2);
       }},
      {"DeleteNotImportedMediaByCollection outside any folder",
       Counted([](Q q) { return q.DeleteNotImportedMediaByCollection(Bg(), ""); }), 1,
       [](Rows& r) { r.erase(9); }},
      {"DeleteNotImportedMediaByType",
       Counted([](Q q) { return q.DeleteNotImportedMediaByType(Bg(), 1); }), 1,
       [](Rows& r) { r.erase(2); }},
  };
}

// want is taken by value because Medium::Columns() is not const and ties references to the fields,
// so it needs objects that can be modified.
void ExpectRows(const Rows& got, Rows want, const std::string& name) {
  // Catches surplus rows, which the loop below cannot see since it walks only the wanted ids.
  // Equal sizes with every wanted id present mean the same set of rows.
  EXPECT_EQ(got.size(), want.size()) << name;
  for (auto& [id, m] : want) {
    auto found = got.find(id);
    if (found == got.end()) {
      ADD_FAILURE() << name << ": medium " << id << " is gone";
      // Goes on to the next id, so one failing case reports all of its missing and differing rows.
      continue;
    }
    // A copy for the same reason: the element of a const map cannot be passed to Columns().
    Medium stored = found->second;
    EXPECT_TRUE(stored.Columns() == m.Columns()) << name << ": medium " << id << " differs";
  }
}

TEST(MediaWriteQueriesTest, EachWriteChangesExactlyItsRows) {
  MediaLibrary lib;
  for (const WriteCase& c : WriteCases()) {
    // One library serves all cases, and AddLibrary inserts fixed ids, so the rows of the previous
    // case have to go first.
    ASSERT_TRUE(lib.db().ExecContext(Bg(), "DELETE FROM media"));
    AddLibrary(lib);
    // The snapshot must be taken before run. It carries whatever values the table holds after the
    // insert, so a case need not spell them out.
    Rows want = lib.All();
    c.change(want);
    auto got = c.run(lib.db());
    ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
    // Compares optionals: nullopt matches only a Plain case, and 0 is a real count that must be
    // expected explicitly.
    EXPECT_EQ(*got, c.count) << c.name;
    ExpectRows(lib.All(), want, c.name);
  }
}

TEST(MediaWriteQueriesTest, RunTwiceTheBackupSwapChangesNothingMore) {
  MediaLibrary lib;
  AddLibrary(lib);
  ASSERT_TRUE(lib.db().SwapNotUploadedBackupState(Bg(), {.state = -6, .state_2 = -5}));
  const Rows once = lib.All();
  // The first swap moved rows 2 and 9 from -5 to -6, so the second finds no row left in state -5.
  ASSERT_TRUE(lib.db().SwapNotUploadedBackupState(Bg(), {.state = -6, .state_2 = -5}));
  ExpectRows(lib.All(), once, "second swap");
}

TEST(MediaWriteQueriesTest, UniqueColumnsRefuseASecondMediumAndChangeNothing) {
  MediaLibrary lib;
  AddLibrary(lib);
  const Rows before = lib.All();
  // Drops the Medium from an insert's result, so that inserts and updates fit in one array; only
  // the error matters here.
  const auto status = [](const base::Result<Medium>& r) -> base::Result<> {
    if (!r) return r.error();
    return base::Ok();
  };
  // The writes run while this array is being initialised, in order, so all three have been
  // attempted before the loop checks the first.
  const struct {
    const char* name;
    base::Result<> result;
  } cases[] = {
      {"local reference of another medium",
       lib.db().SetMediaLocalReference(Bg(), {.local_reference = "l1", .id = 3})},
      {"insert with a known remote id",
       status(lib.db().InsertRemoteMedia(Bg(), {.file_name = "x", .remote_id = "r3", .state = 1}))},
      {"insert with a known local reference",
       status(lib.db().InsertNotImportedItem(
           Bg(), {.local_reference = "l2", .file_name = "y", .state = -5}))},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.result) << c.name;
    // As gives a null pointer when the error is of another kind, so it is tested before code is
    // read.
    const auto* sqlite = c.result.error().As<SqliteError>();
    ASSERT_NE(sqlite, nullptr) << c.name << ": " << c.result.error().Message();
    EXPECT_EQ(sqlite->code, SQLITE_CONSTRAINT) << c.name;
  }
  // Covers all three attempts at once: neither a partial update nor an extra row may remain.
  ExpectRows(lib.All(), before, "after refused writes");
}

TEST(MediaWriteQueriesTest, InsertsReturnTheStoredRowWithTheTablesDefaults) {
  MediaLibrary lib;
  // The shared medium below names owner 55, which must exist as a user before that insert runs.
  ASSERT_TRUE(lib.db().ExecContext(
      Bg(), "INSERT INTO user (remote_id, first_name, last_name) VALUES (55, 'Ada', 'L')"));
  // hidden and any sort order are left out on purpose of the values given, so the stored row has
  // to fill them in.
  const InsertRemoteMediaParams remote{.sha1 = kSha,
                                       .xxh3 = 3,
                                       .file_name = "r.jpg",
                                       .ts = kT,
                                       .remote_id = "900",
                                       .key = Bytes{9},
                                       .meta_data = kMeta,
                                       .state = 1,
                                       .updated_at = kT,
                                       .version = 2,
                                       .format = 1,
                                       .liked = 1};
  // The inserts run in this order on an empty media table, which gives them the ids 1 to 4. The
  // lookups after the loop rely on that, so a new case belongs at the end.
  const struct {
    const char* name;
    base::Result<Medium> got;
    bool from_share;
  } cases[] = {
      {"InsertMediaUpload",
       lib.db().InsertMediaUpload(Bg(), {.local_reference = "u",
                                         .local_size = 10,
                                         .file_name = "u.jpg",
                                         .local_bucket = "Camera",
                                         .state = -5,
                                         .sha1 = kSha,
                                         .xxh3 = 1,
                                         .ts = kT,
                                         .meta_data = kMeta,
                                         .liked = 1}),
       false},
      {"InsertNotImportedItem",
       lib.db().InsertNotImportedItem(Bg(), {.local_reference = "n",
                                             .file_name = "n.mov",
                                             .type = 1,
                                             .state = -6,
                                             .ts = kT,
                                             .hidden = 1}),
       false},
      {"InsertRemoteMedia", lib.db().InsertRemoteMedia(Bg(), remote), false},
      {"InsertReceivedShareMedia",
       lib.db().InsertReceivedShareMedia(
           Bg(), {.remote = {.file_name = "s.jpg", .remote_id = "901", .state = 1},
                  .sort_order = 0,
                  .owner_id = 55}),
       true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.got) << c.name << ": " << c.got.error().Message();
    // Local copies are needed because Columns() cannot be called on a const object.
    Medium got = *c.got;
    Medium stored = lib.Stored(got.id);
    EXPECT_NE(got.id, 0) << c.name;
    // The returned row must equal a fresh read in every column, including those the call did not
    // set.
    EXPECT_TRUE(got.Columns() == stored.Columns()) << c.name;
    EXPECT_EQ(got.sort_order, 0) << c.name;
    EXPECT_EQ(got.dirty, 0) << c.name;
    EXPECT_EQ(got.error_count, 0) << c.name;
    EXPECT_EQ(got.from_share, c.from_share) << c.name;
  }
  const Medium pulled = lib.Stored(3);
  EXPECT_EQ(pulled.remote_id, "900");
  // An insert without a folder yields an empty string, whereas the missing local reference stays
  // NULL.
  EXPECT_EQ(pulled.local_bucket, "");
  EXPECT_FALSE(pulled.local_reference.has_value());
  EXPECT_EQ(pulled.key, Bytes{9});
  EXPECT_EQ(lib.Stored(4).owner_id, 55);
}

TEST(MediaWriteQueriesTest, ASharedMediumNeedsAKnownOwner) {
  MediaLibrary lib;
  // The user table has no entry for owner 77 in this test, so the foreign key has nothing to refer
  // to.
  auto got = lib.db().InsertReceivedShareMedia(
      Bg(), {.remote = {.file_name = "s.jpg", .remote_id = "901", .state = 1}, .owner_id = 77});
  ASSERT_FALSE(got);
  const auto* sqlite = got.error().As<SqliteError>();
  ASSERT_NE(sqlite, nullptr) << got.error().Message();
  // The extended code tells a foreign key failure from a unique one; the primary code is
  // SQLITE_CONSTRAINT for both.
  EXPECT_EQ(sqlite->extended_code, SQLITE_CONSTRAINT_FOREIGNKEY);
  EXPECT_THAT(lib.All(), IsEmpty());
}

TEST(MediaWriteQueriesTest, DeletingAMediumDropsItsMembershipsAndLabelRelations) {
  MediaLibrary lib;
  AddLibrary(lib);
  // Medium 3 is tied in three ways: as a collection's cover, as its member and through a label.
  // The parent rows come before the rows that refer to them.
  ASSERT_TRUE(lib.db().ExecContext(Bg(), R"sql(
      INSERT INTO collection (id, name, cover_media_id, dirty, updated_at, version, state, is_adhoc)
        VALUES (1, 'Trip', 3, 0, '2024-01-01 00:00:00+00:00', 0, 0, 0);
      INSERT INTO collection_media (media_id, collection_id, dirty, state, updated_at, version)
        VALUES (3, 1, 0, 0, '2024-01-01 00:00:00+00:00', 0);
      INSERT INTO search_label (id, language, label_type, text, autocomplete_order, dirty, state)
        VALUES (1, 0, 3, 'cat', 0, 0, 0);
      INSERT INTO search_label_media (media_id, label_id, dirty, state) VALUES (3, 1, 0, 0);)sql"));
  ASSERT_TRUE(lib.db().DeleteMediaById(Bg(), 3));
  // Starting values that the expected result cannot contain, so a column that Scan left unset
  // would fail the checks below.
  int64_t memberships = -1, relations = -1;
  std::optional<int64_t> cover = 0;
  ASSERT_TRUE(lib.db()
                  .QueryRowContext(Bg(), R"sql(SELECT
                      (SELECT COUNT(*) FROM collection_media),
                      (SELECT COUNT(*) FROM search_label_media),
                      (SELECT cover_media_id FROM collection WHERE id = 1))sql")
                  .Scan(memberships, relations, cover));
  EXPECT_EQ(memberships, 0);
  EXPECT_EQ(relations, 0);
  EXPECT_FALSE(cover.has_value());
}

TEST(MediaWriteQueriesTest, TimesAreStoredInOneFormAndReadInEvery) {
  MediaLibrary lib;
  AddLibrary(lib);
  ASSERT_TRUE(
      lib.db().SetImportData(Bg(), {.ts = kT, .updated_at = base::Time::FromUnix(0), .id = 9}));
  std::string ts, updated_at;
  ASSERT_TRUE(lib.db()
                  .QueryRowContext(Bg(), "SELECT ts, updated_at FROM media WHERE id = 9")
                  .Scan(ts, updated_at));
  // Written as wall time plus offset: 16:00:00.5 UTC at -7200 seconds becomes 14:00:00.5-02:00,
  // with trailing zeros of the fraction dropped. Whole seconds have no fraction, and UTC is
  // written as +00:00.
  EXPECT_EQ(ts, "2024-03-09 14:00:00.5-02:00");
  EXPECT_EQ(updated_at, "1970-01-01 00:00:00+00:00");

  // The same instant as kT but with offset 0, for the stored forms that end in Z.
  const base::Time instant = base::Time::FromUnix(1'710'000'000, 500'000'000);
  const struct {
    const char* stored;
    base::Time want;
  } forms[] = {
      {"2024-03-09T16:00:00.5Z", instant},
      {"2024-03-09T14:00:00.5-02:00", kT},
      {"2024-03-09T16:00:00Z", base::Time::FromUnix(1'710'000'000)},
      {"2024-03-09 14:00:00.500000000-02:00", kT},
      {"2024-03-09 16:00:00+00:00", base::Time::FromUnix(1'710'000'000)},
      {"2024-03-09 16:00:00", base::Time::FromUnix(1'710'000'000)},
  };
  for (const auto& form : forms) {
    // Writes the text directly, bypassing the query that would store it in the one usual form. The
    // forms vary the separator, the length of the fraction and the zone; text with no zone is read
    // as UTC.
    ASSERT_TRUE(lib.db().ExecContext(Bg(), "UPDATE media SET ts = ? WHERE id = 9", form.stored));
    auto got = lib.db().FindMediaById(Bg(), 9);
    ASSERT_TRUE(got) << form.stored << ": " << got.error().Message();
    EXPECT_EQ(got->ts, form.want) << form.stored;
    // Checked separately from the instant: the first two forms name the same moment, yet must come
    // back with offsets 0 and -7200.
    EXPECT_EQ(got->ts->OffsetSeconds(), form.want.OffsetSeconds()) << form.stored;
  }
}

}  // namespace
}  // namespace brendolax::db
