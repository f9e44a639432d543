/*
 * Checks the grid views, label searches and export lists against a small media library. AddLibrary
 * fills a fresh MediaLibrary with rows that differ in state, visibility, share origin, membership
 * and labels, and ViewCases pairs each view call with the ids it should list. One test runs that
 * table on the filled library and another runs it on an empty one, so a new case is covered by
 * both. The remaining tests cover missing capture times, the export rows and the sort keys. The
 * expected ids depend on the exact fixture rows, so changing a row means tracing the cases again.
 */
#include "core/db/queries/grid_queries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/db/queries/testing/media_library.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAreArray;
using testing::Ids;
using ::testing::IsEmpty;
using testing::MediaLibrary;
using ::testing::UnorderedElementsAre;

base::Context Bg() { return base::Context::Background(); }

// Noon on a day of January 2024, so a larger day is a later capture time.
base::Time Day(int day) { return base::Time::FromCivil(2024, 1, day, 12, 0, 0, 0, 0); }

// Media of every state and flag the views tell apart, in two collections on the
// service (one of them deleted here) and one only local, with labels of two types.
void AddLibrary(const MediaLibrary& lib) {
  // Each row is there to be kept or dropped by some filter: 4 is trashed (state 2), 5 has state 3,
  // 6 and 10 are hidden, 7 and 8 come from a share, and 8 has no capture time. That leaves 2, 1, 3
  // and 9 for the timeline, by sort keys 700, 500, 300 and 100.
  lib.Insert({
      {.id = 1, .ts = Day(5), .remote_id = "r1", .state = 1, .sort_order = 500},
      {.id = 2, .ts = Day(7), .type = 1, .state = -5, .sort_order = 700},
      {.id = 3, .ts = Day(3), .type = 2, .state = -6, .sort_order = 300},
      {.id = 4, .ts = Day(9), .remote_id = "r4", .state = 2, .sort_order = 900},
      {.id = 5, .ts = Day(10), .remote_id = "r5", .state = 3, .sort_order = 950},
      {.id = 6, .ts = Day(6), .remote_id = "r6", .state = 1, .sort_order = 600, .hidden = 1},
      {.id = 7, .ts = Day(8), .remote_id = "r7", .state = 1, .sort_order = 800, .from_share = true},
      {.id = 8, .state = -5, .sort_order = 400, .from_share = true},
      {.id = 9,
       .ts = base::Time::FromCivil(2023, 12, 31, 12, 0, 0, 0, 0),
       .remote_id = "r9",
       .state = 1,
       .sort_order = 100},
      {.id = 10,
       .ts = Day(1),
       .remote_id = "r10",
       .state = 1,
       .file_name = "x.jpg",
       .sort_order = 50,
       .hidden = 1},
  });
  // Medium 9 carries both 'Cat' and 'caterpillar', which is what puts DISTINCT to the test. Medium
  // 2 has its membership in collection 1 and its 'Cat' label at state 1, so neither may count.
  // Medium 10 has no membership at all.
  auto added = lib.db().ExecContext(Bg(), R"sql(
      INSERT INTO collection (id, name, remote_id, updated_at, state) VALUES
        (1, 'Trip', 'c1', '2024-01-01 00:00:00+00:00', 0),
        (2, 'Gone', 'c2', '2024-01-01 00:00:00+00:00', 1),
        (3, 'Local', NULL, '2024-01-01 00:00:00+00:00', 0);
      INSERT INTO collection_media (media_id, collection_id, state, updated_at) VALUES
        (1, 1, 0, '2024-01-01 00:00:00+00:00'), (2, 1, 1, '2024-01-01 00:00:00+00:00'),
        (4, 1, 0, '2024-01-01 00:00:00+00:00'), (6, 1, 0, '2024-01-01 00:00:00+00:00'),
        (7, 1, 0, '2024-01-01 00:00:00+00:00'), (3, 2, 0, '2024-01-01 00:00:00+00:00'),
        (9, 3, 0, '2024-01-01 00:00:00+00:00');
      INSERT INTO search_label (id, language, label_type, text, autocomplete_order) VALUES
        (1, 0, 0, '05.01.2024', 0), (2, 0, 3, 'Cat', 0), (3, 0, 3, 'caterpillar', 0),
        (4, 0, 0, '05.01.2023', 0), (5, 0, 1, 'Ärger', 0);
      INSERT INTO search_label_media (media_id, label_id, dirty, state) VALUES
        (1, 1, 0, 0), (1, 2, 0, 0), (4, 2, 0, 0), (5, 2, 0, 0), (6, 2, 0, 0), (9, 2, 0, 0),
        (9, 3, 0, 0), (2, 2, 0, 1), (3, 4, 0, 0), (2, 5, 0, 0);)sql");
  // Records the failure without leaving the calling test, whose later expectations then fail as
  // well.
  if (!added) ADD_FAILURE() << added.error().Message();
}

// One view call with its expected result; the name is printed on failure to tell the cases apart.
struct ViewCase {
  const char* name;
  std::function<base::Result<std::vector<Medium>>(const Db&)> run;
  std::vector<int64_t> want;  // in the order the view lists them
};

// The calls are stored as functions of the database, so the same table can run against different
// libraries.
std::vector<ViewCase> ViewCases() {
  using Q = const Db&;
  // The page cases slice the timeline 2, 1, 3, 9: limit 2 with offset 1 gives 1, 3. SQLite reads a
  // negative limit as no limit and a negative offset as 0, so limit -1 with offset 2 gives 3, 9.
  return {
      {"timeline", [](Q q) { return q.GetMediaGridMedia(Bg()); }, {2, 1, 3, 9}},
      {"timeline page",
       [](Q q) { return q.GetMediaGridMediaPage(Bg(), {.limit = 2, .offset = 1}); },
       {1, 3}},
      {"timeline page beyond the end",
       [](Q q) { return q.GetMediaGridMediaPage(Bg(), {.limit = 2, .offset = 4}); },
       {}},
      {"timeline page with a negative limit",
       [](Q q) { return q.GetMediaGridMediaPage(Bg(), {.limit = -1, .offset = 2}); },
       {3, 9}},
      {"timeline page with a negative offset",
       [](Q q) { return q.GetMediaGridMediaPage(Bg(), {.limit = 1, .offset = -3}); },
       {2}},
      {"uploaded", [](Q q) { return q.GetMediaGridMediaWhereState(Bg(), 1); }, {1, 9}},
      {"not uploaded, shared ones too",
       [](Q q) { return q.GetMediaGridMediaWhereStateNotUploaded(Bg()); },
       {2, 8, 3}},
      {"photos", [](Q q) { return q.GetMediaGridMediaWhereType(Bg(), 0); }, {1, 9}},
      {"videos", [](Q q) { return q.GetMediaGridMediaWhereType(Bg(), 1); }, {2}},
      // 2's only membership is deleted; 3's collection is deleted, its membership not.
      {"without collection", [](Q q) { return q.GetMediaGridMediaWithoutCollection(Bg()); }, {2}},
      {"collection", [](Q q) { return q.GetMediaForCollection(Bg(), 1); }, {7, 6, 1}},
      {"label", [](Q q) { return q.GetMediaForLabelId(Bg(), 2); }, {4, 1, 9}},
      {"label text anywhere, any ASCII case, each medium once",
       [](Q q) { return q.GetMediaWhereLabelLike(Bg(), "CAT"); },
       {4, 1, 9}},
      {"label text empty", [](Q q) { return q.GetMediaWhereLabelLike(Bg(), ""); }, {4, 2, 1, 3, 9}},
      {"label text outside ASCII in another case",
       [](Q q) { return q.GetMediaWhereLabelLike(Bg(), "ärg"); },
       {}},
      {"label text outside ASCII", [](Q q) { return q.GetMediaWhereLabelLike(Bg(), "Ärg"); }, {2}},
      {"label text with a wildcard",
       [](Q q) { return q.GetMediaWhereLabelLike(Bg(), "c_t"); },
       {4, 1, 9}},
      {"on this day",
       [](Q q) {
         // Matches '05.01.2024' on medium 1 and '05.01.2023' on medium 3, and the later capture
         // time puts 1 first.
         return q.GetMediaWhereTypeAndLabelStartsWith(Bg(), {.label_type = 0, .concat = "05.01."});
       },
       {1, 3}},
      {"label start of another type",
       [](Q q) {
         // Only 'Ärger' has type 1, so the date labels of type 0 must not be found through their
         // text.
         return q.GetMediaWhereTypeAndLabelStartsWith(Bg(), {.label_type = 1, .concat = "05."});
       },
       {}},
      {"label start empty",
       [](Q q) {
         // An empty start matches any text, which leaves the type as the only label filter: 'Cat'
         // and 'caterpillar' lead to 4, 1 and 9.
         return q.GetMediaWhereTypeAndLabelStartsWith(Bg(), {.label_type = 3, .concat = ""});
       },
       {4, 1, 9}},
  };
}

TEST(GridQueriesTest, ViewsListTheirMediaInOrder) {
  MediaLibrary lib;
  AddLibrary(lib);
  for (const ViewCase& c : ViewCases()) {
    auto got = c.run(lib.db());
    // Must be fatal, because the next line dereferences the result.
    ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
    // Compares order and length as well as the ids, so an extra or misplaced medium fails the
    // case.
    EXPECT_THAT(Ids(*got), ElementsAreArray(c.want)) << c.name;
  }
}

// Runs the same calls without AddLibrary and ignores `want`: no rows must mean a successful empty
// list, not an error.
TEST(GridQueriesTest, ViewsOfAnEmptyLibraryAreEmpty) {
  MediaLibrary lib;
  for (const ViewCase& c : ViewCases()) {
    auto got = c.run(lib.db());
    ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
    EXPECT_THAT(*got, IsEmpty()) << c.name;
  }
}

TEST(GridQueriesTest, MediaWithoutACaptureTimeComeLastByTime) {
  MediaLibrary lib;
  // Medium 1 has no capture time. SQLite treats NULL as smaller than any value, so descending
  // order puts it after medium 2.
  lib.Insert({{.id = 1, .state = 1}, {.id = 2, .ts = Day(2), .state = 1}});
  ASSERT_TRUE(lib.db().ExecContext(Bg(), R"sql(
      INSERT INTO search_label (id, language, label_type, text, autocomplete_order)
        VALUES (1, 0, 3, 'dog', 0);
      INSERT INTO search_label_media (media_id, label_id, dirty, state)
        VALUES (1, 1, 0, 0), (2, 1, 0, 0);)sql"));
  auto got = lib.db().GetMediaForLabelId(Bg(), 1);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_THAT(Ids(*got), ElementsAreArray({2, 1}));
}

TEST(GridQueriesTest, ExportListsPairMediaWithTheirCollections) {
  MediaLibrary lib;
  AddLibrary(lib);
  auto pairs = lib.db().GetCollectionMediaAssociations(Bg());
  ASSERT_TRUE(pairs) << pairs.error().Message();
  std::vector<std::string> got;
  for (const auto& row : *pairs) {
    // Joins the fields into one string, so a mismatch shows the whole row. The remote id can be
    // dereferenced because the statement demands that it is not NULL.
    got.push_back(std::to_string(row.id) + " " + *row.remote_id + " " + std::to_string(row.state) +
                  " " + std::to_string(row.collection_id) + " " + row.collection_name);
  }
  // Collection 2 is deleted and collection 3 has no remote id, so only pairs with 'Trip' remain.
  // The order is left open, as the statement sets none.
  EXPECT_THAT(got, UnorderedElementsAre("1 r1 1 1 Trip", "4 r4 2 1 Trip", "6 r6 1 1 Trip",
                                        "7 r7 1 1 Trip"));

  // Medium 10 is the only one in state 1 or 2 without an active membership. Medium 9 is absent
  // because a local collection counts too.
  auto alone = lib.db().GetMediaWithoutCollection(Bg());
  ASSERT_TRUE(alone) << alone.error().Message();
  ASSERT_EQ(alone->size(), 1u);
  EXPECT_EQ((*alone)[0].id, 10);
  EXPECT_EQ((*alone)[0].file_name, "x.jpg");
  EXPECT_EQ((*alone)[0].hidden, 1);
}

TEST(GridQueriesTest, GetMediaIdAndSortOrderListsEveryMedium) {
  MediaLibrary lib;
  AddLibrary(lib);
  auto rows = lib.db().GetMediaIdAndSortOrder(Bg());
  ASSERT_TRUE(rows) << rows.error().Message();
  EXPECT_THAT(Ids(*rows), UnorderedElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
  for (const auto& row : *rows) {
    // Only medium 8 was inserted without a capture time, so it alone must come back with an empty
    // ts.
    EXPECT_EQ(row.ts.has_value(), row.id != 8) << row.id;
    // Medium 5 has state 3, which the views leave out, yet its sort key must still be readable
    // here.
    if (row.id == 5) {
      EXPECT_EQ(row.sort_order, 950);
    }
  }
}

}  // namespace
}  // namespace brendolax::db
