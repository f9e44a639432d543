/*
 * Checks the statements on relations between media and search labels: listing a medium's labels,
 * choosing what waits to be sent, inserting, marking and deleting relations, and the dump. A
 * relation carries two flags: dirty is 1 while a change waits to be sent, and state 1 marks a
 * removal. The tests run statements through lib_.q() and read the effect back with FlagsOf or with
 * a listing. The literal ids name seeded media and labels, so changing the seed data changes the
 * expected values here.
 */
#include "core/db/queries/search_label_media_queries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/db/queries/testing/search_label_library.h"
#include "core/db/sql/testing/sql_matchers.h"

namespace brendolax::db {
namespace {

using testing::FailsWithCode;
using testing::IdsOf;
using testing::kLabelLocation;
using testing::kLabelTime;
using testing::kLanguageEnglish;
using testing::kLanguageGerman;
using testing::SearchLabelLibrary;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

base::Context Bg() { return base::Context::Background(); }

class SearchLabelMediaQueriesTest : public ::testing::Test {
 protected:
  // Reads one relation back as dirty first, state second. So {1, 1} is a removal still to be sent
  // and {0, 0} an active relation with nothing waiting.
  std::pair<int64_t, int64_t> FlagsOf(int64_t media, int64_t label) {
    const SearchLabelMedium r = lib_.Relation(media, label);
    return {r.dirty, r.state};
  }

  // GoogleTest builds a new fixture object for each test, so a test may change or empty the tables
  // without disturbing the next one.
  SearchLabelLibrary lib_;
};

TEST_F(SearchLabelMediaQueriesTest, TheLabelsAMediumShows) {
  struct Case {
    int64_t media, language;
    std::vector<int64_t> want;
  };
  // Left out: invisible 8, placeholder 10, removed relation 11, the other language.
  // Kept: label 13 although it is deleted here.
  for (const Case& c : {Case{1, kLanguageEnglish, {1, 7}}, Case{1, kLanguageGerman, {9}},
                        Case{3, kLanguageEnglish, {7, 13}}, Case{4, kLanguageEnglish, {}}}) {
    auto got = lib_.q().GetSearchLabelForMedia(Bg(), {.media_id = c.media, .language = c.language});
    ASSERT_TRUE(got);
    // The comparison ignores order, as the test asks for none from this listing.
    EXPECT_THAT(IdsOf(*got), UnorderedElementsAreArray(c.want))
        << "medium " << c.media << " language " << c.language;
  }
  // This listing takes no language and filters nothing: it adds the invisible 8, the German 9, the
  // placeholder 10 and the removed 11 to the English result of 1 and 7.
  auto all = lib_.q().GetAllSearchLabelForMedia(Bg(), 1);
  ASSERT_TRUE(all);
  EXPECT_THAT(IdsOf(*all), UnorderedElementsAre(1, 7, 8, 9, 10, 11));
}

TEST_F(SearchLabelMediaQueriesTest, PendingMediaAreThoseWithDirtyRelationsToSyncedTypes) {
  auto media = lib_.q().GetPendingSearchTagMedia(Bg());
  ASSERT_TRUE(media);
  std::map<int64_t, Bytes> meta;
  for (const GetPendingSearchTagMediaRow& m : *media) {
    // emplace reports false for an id already in the map. Medium 1 has two relations to send, to
    // labels 7 and 11, and must still come back as a single row.
    EXPECT_TRUE(meta.emplace(m.id, m.meta_data).second) << "medium " << m.id << " twice";
  }
  // Medium 2's only dirty relation is to a time label.
  EXPECT_THAT(meta, UnorderedElementsAre(std::pair{int64_t{1}, SearchLabelLibrary::MetaData()},
                                         std::pair{int64_t{3}, Bytes{}}));

  auto labels = lib_.q().GetPendingSearchLabelsForMedia(Bg(), 1);
  ASSERT_TRUE(labels);
  std::vector<std::pair<int64_t, int64_t>> got;
  for (const GetPendingSearchLabelsForMediaRow& l : *labels) {
    // The second value is the state of the relation, not of the label. It tells an addition (7
    // with 0) from a removal (11 with 1).
    got.emplace_back(l.label.id, l.relation_state);
    if (l.label.id == 7) {
      EXPECT_EQ(l.label.text, "Berlin");
      EXPECT_EQ(l.label.remote_id, "r7");
      EXPECT_EQ(l.label.state, 0);
    }
  }
  // The placeholder 10 has no service identifier yet.
  EXPECT_THAT(got, UnorderedElementsAre(std::pair{7, 0}, std::pair{11, 1}));
}

TEST_F(SearchLabelMediaQueriesTest, InsertingARelationRevivesOnlyARemovedOne) {
  struct Case {
    const char* name;
    int64_t media, label, dirty;
    // The flags expected after the insert, in the order FlagsOf returns them.
    std::pair<int64_t, int64_t> want;  // dirty, state
  };
  // The order matters: the last two cases use the same pair, 1 and 11. The first of them passes
  // dirty 0 and must leave the removal in place, so that the second, with dirty 1, still starts
  // from a removed relation and revives it.
  const Case cases[] = {
      {"a new pair takes the given flag", 4, 14, 1, {1, 0}},
      {"a new pair from the service", 4, 12, 0, {0, 0}},
      {"an active dirty pair stays dirty", 1, 7, 0, {1, 0}},
      {"an active clean pair stays clean", 1, 1, 1, {0, 0}},
      {"the service's pair leaves a removal still to be sent", 1, 11, 0, {1, 1}},
      {"a removed pair becomes active with the given flag", 1, 11, 1, {1, 0}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(lib_.q().InsertMediaSearchTag(
        Bg(), {.media_id = c.media, .label_id = c.label, .dirty = c.dirty}))
        << c.name;
    EXPECT_EQ(FlagsOf(c.media, c.label), c.want) << c.name;
  }
  // Both ends of a relation must exist: an unknown medium and an unknown label each fail on the
  // foreign key, and the insert creates neither of them.
  EXPECT_THAT(lib_.q().InsertMediaSearchTag(Bg(), {.media_id = 99, .label_id = 7, .dirty = 1}),
              FailsWithCode(SQLITE_CONSTRAINT_FOREIGNKEY));
  EXPECT_THAT(lib_.q().InsertMediaSearchTag(Bg(), {.media_id = 1, .label_id = 99, .dirty = 1}),
              FailsWithCode(SQLITE_CONSTRAINT_FOREIGNKEY));
}

TEST_F(SearchLabelMediaQueriesTest, CategoryChangesTouchOnlyThatTypeOfOneMedium) {
  // Marking keeps the rows and sets both flags. Labels 7 and 9 are the medium's locations, one
  // English and one German, so the type decides and the language does not.
  ASSERT_TRUE(lib_.q().MarkDeletedMediaSearchTagsForCategory(
      Bg(), {.media_id = 1, .label_type = kLabelLocation}));
  EXPECT_EQ(FlagsOf(1, 7), (std::pair<int64_t, int64_t>{1, 1}));
  EXPECT_EQ(FlagsOf(1, 9), (std::pair<int64_t, int64_t>{1, 1}));
  EXPECT_EQ(FlagsOf(1, 1), (std::pair<int64_t, int64_t>{0, 0}));
  EXPECT_EQ(FlagsOf(1, 8), (std::pair<int64_t, int64_t>{0, 0}));
  // Medium 3 also has label 7, and its relation must stay active.
  EXPECT_EQ(FlagsOf(3, 7), (std::pair<int64_t, int64_t>{1, 0}));

  // Purging deletes the rows outright, so no removal is left to send. Label 1 disappears from the
  // listing below, while the locations marked above are still in it.
  ASSERT_TRUE(
      lib_.q().PurgeMediaSearchTagsForCategory(Bg(), {.media_id = 1, .label_type = kLabelTime}));
  auto all = lib_.q().GetAllSearchLabelForMedia(Bg(), 1);
  ASSERT_TRUE(all);
  EXPECT_THAT(IdsOf(*all), UnorderedElementsAre(7, 8, 9, 10, 11));
  // Medium 2 keeps its own relation to the same time label.
  EXPECT_EQ(FlagsOf(2, 1), (std::pair<int64_t, int64_t>{1, 0}));
}

TEST_F(SearchLabelMediaQueriesTest, TheMetadataRecordTakesOrDropsARelation) {
  // Clearing dirty leaves the state alone: the relation goes from {1, 0} to {0, 0}.
  ASSERT_TRUE(lib_.q().SetRemoteMediaSearchTagClean(Bg(), {.media_id = 1, .label_id = 7}));
  EXPECT_EQ(FlagsOf(1, 7), (std::pair<int64_t, int64_t>{0, 0}));
  // The row itself is deleted here, so label 11 is gone even from the listing that shows removed
  // relations.
  ASSERT_TRUE(lib_.q().RemoveMediaSearchTag(Bg(), {.media_id = 1, .label_id = 11}));
  auto all = lib_.q().GetAllSearchLabelForMedia(Bg(), 1);
  ASSERT_TRUE(all);
  EXPECT_THAT(IdsOf(*all), UnorderedElementsAre(1, 7, 8, 9, 10));
  // Relations of other media stay.
  EXPECT_EQ(FlagsOf(3, 7), (std::pair<int64_t, int64_t>{1, 0}));
}

TEST_F(SearchLabelMediaQueriesTest, DeletingAMediumDeletesItsRelations) {
  // The statement names only the media table, so the relations of medium 1 have to go through the
  // schema's own rules.
  lib_.Exec("DELETE FROM media WHERE id = 1");
  auto left = lib_.q().DumpSearchLabelMedia(Bg());
  ASSERT_TRUE(left);
  std::vector<std::pair<int64_t, int64_t>> pairs;
  for (const SearchLabelMedium& r : *left) pairs.emplace_back(r.media_id, r.label_id);
  EXPECT_THAT(pairs, UnorderedElementsAre(std::pair{2, 1}, std::pair{3, 7}, std::pair{3, 13}));
  // Empties the relation table for all media, whatever the flags of the rows.
  ASSERT_TRUE(lib_.q().ResetIndexLabelMedia(Bg()));
  EXPECT_EQ(lib_.Count("search_label_media"), 0);
}

TEST_F(SearchLabelMediaQueriesTest, TheDumpGivesEveryMediumItsLabelTexts) {
  auto dump = lib_.q().SearchLabelMediaDump(Bg());
  ASSERT_TRUE(dump);
  std::map<int64_t, SearchLabelMediaDumpRow> by_id;
  // Keyed by medium, so the size checked next counts distinct media.
  for (const SearchLabelMediaDumpRow& r : *dump) by_id[r.media_id] = r;
  ASSERT_EQ(by_id.size(), 4u);
  EXPECT_EQ(by_id[1].local_reference, "l1");
  EXPECT_EQ(by_id[2].local_reference, std::nullopt);
  EXPECT_EQ(by_id[2].labels, "2024");
  // The texts are joined with a comma and a space, and either order is accepted.
  EXPECT_THAT(by_id[3].labels, ::testing::AnyOf("Berlin, Abend", "Abend, Berlin"));
  // Medium 4 has no relations and still gets a row, with an empty text in place of a null.
  EXPECT_EQ(by_id[4].labels, "");
  for (const char* text : {"2024", "Berlin", "Albert", "abc"}) {
    EXPECT_THAT(by_id[1].labels, ::testing::HasSubstr(text));
  }
}

}  // namespace
}  // namespace brendolax::db
