/*
 * Checks the statements on search_label against a seeded library of 14 labels: what each list
 * selects and in which order, single lookups, inserts over stored labels, local edits with the
 * service's answers, and deletion. Each test calls the statements through lib_.q() and compares
 * ids or reads rows back with Label and Count. Expected ids, texts and counts come from the seed
 * data, so new seed labels change them. Language 1 is English, 2 German and 0 neutral.
 */
#include "core/db/queries/search_label_queries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "core/db/queries/testing/search_label_library.h"
#include "core/db/sql/testing/sql_matchers.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using testing::FailsWithCode;
using testing::FailsWithNoRows;
using testing::IdsOf;
using testing::kLabelKeyword;
using testing::kLabelLocation;
using testing::kLabelText;
using testing::kLabelThings;
using testing::kLabelTime;
using testing::kLanguageEnglish;
using testing::SearchLabelLibrary;
using ::testing::UnorderedElementsAreArray;

base::Context Bg() { return base::Context::Background(); }

class SearchLabelQueriesTest : public ::testing::Test {
 protected:
  // A new library for each test, as GoogleTest constructs the fixture anew; the ids and counts
  // below rely on that.
  SearchLabelLibrary lib_;
};

TEST_F(SearchLabelQueriesTest, ListsChooseAndOrderTheirLabels) {
  using Q = const GeneratedQueries&;
  using Labels = base::Result<std::vector<SearchLabel>>;
  // One list statement with the ids it should give. The function wraps the call so that statements
  // with different parameters fit in one table.
  struct Case {
    const char* name;
    std::function<Labels(Q)> run;
    std::vector<int64_t> want;
    // True where the sequence of ids is part of the expectation, false where only the set of ids
    // counts.
    bool ordered;
  };
  const Case cases[] = {
      {"visible active labels of the language and neutral ones",
       [](Q q) { return q.GetSearchLabels(Bg(), kLanguageEnglish); },
       {1, 4, 5, 6, 7, 11, 12, 14},
       false},
      {"substring, invisible included, by autocomplete order",
       [](Q q) { return q.GetSearchLabelsLike(Bg(), {.language = 1, .concat = "be"}); },
       {7, 8, 14},
       true},
      {"substring folds ASCII letters",
       [](Q q) { return q.GetSearchLabelsLike(Bg(), {.language = 1, .concat = "BER"}); },
       {7, 8},
       true},
      {"an underscore is a wildcard",
       [](Q q) { return q.GetSearchLabelsLike(Bg(), {.language = 1, .concat = "a_c"}); },
       {11},
       true},
      {"the empty text finds every active label, placeholders too",
       [](Q q) { return q.GetSearchLabelsLike(Bg(), {.language = 1, .concat = ""}); },
       {1, 4, 5, 6, 7, 8, 10, 11, 12, 14},
       false},
      {"German substring",
       [](Q q) { return q.GetSearchLabelsLike(Bg(), {.language = 2, .concat = "erl"}); },
       {9},
       true},
      {"suggestions ignore visibility and state",
       [](Q q) {
         // The limit of 5 is above the four matches, so nothing is cut. Label 8 is invisible and
         // 13 is deleted here, and both are still suggested.
         return q.GetAutoCompleteForCategory(
             Bg(), {.label_type = kLabelThings, .language = 1, .limit = 5});
       },
       {8, 14, 11, 13},
       true},
      {"suggestions up to the limit",
       [](Q q) {
         // The same request cut to two: the limit applies after sorting, so the two lowest
         // autocomplete_order values remain.
         return q.GetAutoCompleteForCategory(
             Bg(), {.label_type = kLabelThings, .language = 1, .limit = 2});
       },
       {8, 14},
       true},
      {"suggestions include placeholders",
       [](Q q) {
         // Label 10 has the empty text. This statement does not look at the text, so the
         // placeholder is returned like any other label.
         return q.GetAutoCompleteForCategory(Bg(),
                                             {.label_type = kLabelText, .language = 1, .limit = 5});
       },
       {10},
       true},
      {"new local labels, never time labels",
       [](Q q) { return q.GetNewLocalSearchLabels(Bg()); },
       {9, 10, 12, 14},
       false},
      {"locally modified labels on the service, deletions included",
       [](Q q) { return q.GetLocallyModifiedSearchLabels(Bg()); },
       {7, 11, 13},
       false},
      {"dump",
       [](Q q) { return q.SearchLabelDump(Bg()); },
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
       false},
  };
  for (const Case& c : cases) {
    auto got = c.run(lib_.q());
    // ASSERT ends the whole test, so a failing statement also stops the cases after it; the name
    // in the message tells which one it was.
    ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
    if (c.ordered) {
      EXPECT_EQ(IdsOf(*got), c.want) << c.name;
    } else {
      EXPECT_THAT(IdsOf(*got), UnorderedElementsAreArray(c.want)) << c.name;
    }
  }
}

// Covers the pattern, the descending order and the limit of the year list.
TEST_F(SearchLabelQueriesTest, YearLabelsAreFourAsciiDigitsLatestFirst) {
  auto years = lib_.q().GetYearSearchLabels(Bg(), 10);
  ASSERT_TRUE(years);
  std::vector<std::string> texts;
  for (const SearchLabel& l : *years) texts.push_back(l.text);
  // Both languages of 2024, and 1999 although it is deleted here.
  EXPECT_THAT(texts, ElementsAre("2024", "2024", "1999"));
  // The texts above already fix the number of rows at three, so containing 1, 2 and 3 means
  // exactly these. Their sequence is left open because labels 1 and 2 share the text 2024 and may
  // come either way round.
  EXPECT_THAT(IdsOf(*years), ::testing::IsSupersetOf({1, 2, 3}));

  // The limit counts labels and not years: with 2, both places go to the year 2024, once per
  // language, and 1999 is cut.
  auto latest = lib_.q().GetYearSearchLabels(Bg(), 2);
  ASSERT_TRUE(latest);
  EXPECT_THAT(IdsOf(*latest), ::testing::UnorderedElementsAre(1, 2));
}

TEST_F(SearchLabelQueriesTest, SingleLabelsByRemoteIdOrExactMatch) {
  auto by_remote = lib_.q().FindSearchLabelByRemoteId(Bg(), "r8");
  ASSERT_TRUE(by_remote);
  EXPECT_EQ(by_remote->id, 8);
  // A lookup by remote id also finds labels that are hidden from the lists of visible ones.
  EXPECT_FALSE(by_remote->visible);
  EXPECT_THAT(lib_.q().FindSearchLabelByRemoteId(Bg(), "r99"), FailsWithNoRows());
  // Some seeded labels have no remote id, such as 9 and 10. An absent id must not match them.
  EXPECT_THAT(lib_.q().FindSearchLabelByRemoteId(Bg(), std::nullopt), FailsWithNoRows());

  auto exact = lib_.q().FindSearchLabelExactMatch(
      Bg(), {.language = 1, .text = "Berlin", .label_type = kLabelLocation});
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->id, 7);
  EXPECT_EQ(exact->remote_id, "r7");
  // 1999 is a neutral label: a request for English does not match it.
  EXPECT_THAT(lib_.q().FindSearchLabelExactMatch(
                  Bg(), {.language = 1, .text = "1999", .label_type = kLabelTime}),
              FailsWithNoRows());
  // The exact match is case-sensitive, unlike the substring search, which folds ASCII letters.
  EXPECT_THAT(lib_.q().FindSearchLabelExactMatch(
                  Bg(), {.language = 1, .text = "berlin", .label_type = kLabelLocation}),
              FailsWithNoRows());
}

TEST_F(SearchLabelQueriesTest, RelationCountsIncludeEveryState) {
  struct Case {
    int64_t label;
    int64_t count;
  };
  // Label 7 belongs to media 1 and 3. The one relation of label 11 is marked removed and still
  // counts, which matters because such a row also blocks deleting the label.
  for (const Case& c : {Case{7, 2}, Case{11, 1}, Case{1, 2}, Case{14, 0}}) {
    auto n = lib_.q().GetSearchLabelMediaCount(Bg(), c.label);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, c.count) << "label " << c.label;
    auto has = lib_.q().SearchLabelHasMedia(Bg(), c.label);
    ASSERT_TRUE(has);
    // The answer is 0 or 1, not the count: label 7 has two relations and gives 1.
    EXPECT_EQ(*has, c.count > 0 ? 1 : 0) << "label " << c.label;
  }
}

TEST_F(SearchLabelQueriesTest, InsertingAStoredLabelKeepsItsIdentityAndNeverHidesIt) {
  struct Case {
    const char* name;
    // The updated_at field is left unset in all cases, as the test does not look at it.
    InsertSearchLabelParams insert;
    // For a stored label this is its id, which the insert must return unchanged.
    int64_t want_id;  // 0: a new row
    int64_t want_dirty, want_state;
    std::optional<std::string> want_remote;
    bool want_visible;
  };
  // Language, type and text together identify a label. The cases change one part at a time to get
  // a new row, or repeat all three to hit a stored one. Later cases run on the rows earlier ones
  // left behind.
  const Case cases[] = {
      {"a new label is dirty and active",
       {.language = 1,
        .label_type = kLabelKeyword,
        .text = "fresh",
        .autocomplete_order = 3,
        .visible = false},
       0,
       1,
       0,
       std::nullopt,
       false},
      {"an invisible label becomes visible",
       {.language = 1,
        .label_type = kLabelThings,
        .text = "Albert",
        .autocomplete_order = 7,
        .visible = true},
       8,
       0,
       0,
       "r8",
       true},
      {"a visible label stays visible",
       {.language = 1,
        .label_type = kLabelLocation,
        .text = "Berlin",
        .autocomplete_order = 8,
        .visible = false},
       7,
       1,
       0,
       "r7",
       true},
      {"a label deleted here stays deleted",
       {.language = 1,
        .label_type = kLabelThings,
        .text = "Abend",
        .autocomplete_order = 9,
        .visible = true},
       13,
       1,
       1,
       "r13",
       true},
      {"another type is another label",
       {.language = 1,
        .label_type = kLabelKeyword,
        .text = "Berlin",
        .autocomplete_order = 1,
        .visible = true},
       0,
       1,
       0,
       std::nullopt,
       true},
      {"another language is another label",
       {.language = 0,
        .label_type = kLabelThings,
        .text = "abc",
        .autocomplete_order = 1,
        .visible = true},
       0,
       1,
       0,
       std::nullopt,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted again for each case because earlier cases add rows: three of the six create a label,
    // taking the table from 14 to 17.
    const int64_t before = lib_.Count("search_label");
    auto got = lib_.q().InsertSearchLabel(Bg(), c.insert);
    ASSERT_TRUE(got) << got.error().Message();
    if (c.want_id == 0) {
      // The seeded ids end at 14, so a higher id shows that a new row was made.
      EXPECT_GT(got->id, 14);
      EXPECT_EQ(lib_.Count("search_label"), before + 1);
    } else {
      EXPECT_EQ(got->id, c.want_id);
      EXPECT_EQ(lib_.Count("search_label"), before);
    }
    // The new autocomplete_order is taken for stored labels as well: Berlin goes from 30 to 8.
    EXPECT_EQ(got->autocomplete_order, c.insert.autocomplete_order);
    // Storing over a clean label must not make it dirty: Albert keeps 0 although its order and
    // visibility change.
    EXPECT_EQ(got->dirty, c.want_dirty);
    EXPECT_EQ(got->state, c.want_state);
    EXPECT_EQ(got->remote_id, c.want_remote);
    EXPECT_EQ(got->visible, c.want_visible);
    // Reads the row again, so that the stored value is checked and not just the one the insert
    // returned.
    EXPECT_EQ(lib_.Label(got->id).visible, c.want_visible);
  }
}

TEST_F(SearchLabelQueriesTest, LocalEditsAndTheServicesAnswers) {
  // Label 8 starts as Albert, clean and invisible. The edit replaces all its editable values and
  // has to set dirty, while the remote id stays so that the change goes out as an update of the
  // same label.
  ASSERT_TRUE(lib_.q().UpdateSearchLabel(Bg(), {.language = 2,
                                                .label_type = kLabelKeyword,
                                                .text = "Stichwort",
                                                .autocomplete_order = 4,
                                                .visible = true,
                                                .id = 8}));
  SearchLabel l = lib_.Label(8);
  EXPECT_EQ(l.language, 2);
  EXPECT_EQ(l.label_type, kLabelKeyword);
  EXPECT_EQ(l.text, "Stichwort");
  EXPECT_EQ(l.autocomplete_order, 4);
  EXPECT_TRUE(l.visible);
  EXPECT_EQ(l.dirty, 1);
  EXPECT_EQ(l.remote_id, "r8");

  // Puts dirty back to 0, so that the 1 seen after the next step can only come from marking the
  // deletion.
  ASSERT_TRUE(lib_.q().SetSearchLabelClean(Bg(), 8));
  EXPECT_EQ(lib_.Label(8).dirty, 0);

  // The label remains in the table with its remote id; only its flags change.
  ASSERT_TRUE(lib_.q().MarkSearchLabelForDeletion(Bg(), {.id = 8}));
  l = lib_.Label(8);
  EXPECT_EQ(l.state, 1);
  EXPECT_EQ(l.dirty, 1);
  EXPECT_EQ(l.remote_id, "r8");

  // The service's values leave the deletion, still to be sent, as it is.
  auto n = lib_.q().SetRemoteSearchLabelInfo(
      Bg(), {.remote_id = "r8b", .text = "Albert", .autocomplete_order = 40, .id = 8});
  ASSERT_TRUE(n);
  // One row matched, although the label remains dirty.
  EXPECT_EQ(*n, 1);
  l = lib_.Label(8);
  EXPECT_EQ(l.remote_id, "r8b");
  // The label is dirty and its state is 1, so dirty AND (state != 0 OR ...) gives 1. The text
  // differs as well, Stichwort against Albert, but the state alone is enough.
  EXPECT_EQ(l.dirty, 1);
  EXPECT_EQ(l.state, 1);
  // Once it holds what the service has, it is clean.
  ASSERT_TRUE(lib_.q().SetRemoteSearchLabelInfo(
      Bg(),
      {.remote_id = "r14", .text = "bee", .autocomplete_order = 45, .visible = true, .id = 14}));
  // Label 14 had no remote id. The text, order and visibility given equal the stored ones and its
  // state is 0, so the bracket in the statement is false and dirty becomes 0.
  l = lib_.Label(14);
  EXPECT_EQ(std::tie(l.remote_id, l.dirty, l.state),
            std::tuple(std::optional<std::string>("r14"), 0, 0));
  // An unknown id is a success with 0 rows, so a caller has to look at the count to notice it.
  auto none = lib_.q().SetRemoteSearchLabelInfo(Bg(), {.remote_id = "x", .id = 99});
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0);
}

TEST_F(SearchLabelQueriesTest, AnEditOntoAnotherLabelsKeyChangesNothing) {
  // Changing label 7 to German would give it the language, type and text of the stored German
  // Berlin, which the unique key forbids.
  EXPECT_THAT(lib_.q().UpdateSearchLabel(Bg(), {.language = 2,
                                                .label_type = kLabelLocation,
                                                .text = "Berlin",
                                                .autocomplete_order = 1,
                                                .visible = true,
                                                .id = 7}),
              FailsWithCode(SQLITE_CONSTRAINT_UNIQUE));
  // The statement fails as a whole: the order is still 30 and not the 1 given, and the language is
  // still English.
  const SearchLabel l = lib_.Label(7);
  EXPECT_EQ(l.language, 1);
  EXPECT_EQ(l.autocomplete_order, 30);
}

TEST_F(SearchLabelQueriesTest, LabelsAreDeletedOnlyAfterTheirRelations) {
  // Label 7 still has relations to media 1 and 3.
  EXPECT_THAT(lib_.q().DeleteSearchLabel(Bg(), 7), FailsWithCode(SQLITE_CONSTRAINT_FOREIGNKEY));
  EXPECT_THAT(lib_.q().ResetIndexForLabelType(Bg(), kLabelThings),
              FailsWithCode(SQLITE_CONSTRAINT_FOREIGNKEY));
  EXPECT_THAT(lib_.q().ResetIndexLabel(Bg()), FailsWithCode(SQLITE_CONSTRAINT_FOREIGNKEY));
  // Label 14 has no relations and could have gone, yet all 14 rows are still there: a failed
  // delete removes nothing, not even the labels it could have deleted.
  EXPECT_EQ(lib_.Count("search_label"), 14);

  ASSERT_TRUE(lib_.q().DeleteSearchLabel(Bg(), 14));
  // The relations go first, including the removed one to label 11, which would still hold the
  // foreign key. Labels 8, 11 and 13 can then be deleted with their type.
  ASSERT_TRUE(lib_.q().DeleteMediaRelationsForLabelType(Bg(), kLabelThings));
  ASSERT_TRUE(lib_.q().ResetIndexForLabelType(Bg(), kLabelThings));
  auto left = lib_.q().SearchLabelDump(Bg());
  ASSERT_TRUE(left);
  EXPECT_THAT(IdsOf(*left), UnorderedElementsAreArray({1, 2, 3, 4, 5, 6, 7, 9, 10, 12}));

  // The same order for the full reset: first all relations, then all labels.
  ASSERT_TRUE(lib_.q().ResetIndexLabelMedia(Bg()));
  ASSERT_TRUE(lib_.q().ResetIndexLabel(Bg()));
  EXPECT_EQ(lib_.Count("search_label"), 0);
}

TEST_F(SearchLabelQueriesTest, TheSharedTextsRunPreparedInOneTransaction) {
  // Each text is prepared once and then run for several ids, all on the transaction's own handle.
  // BX_TRY passes the first error out of the function, so the assertion also covers every step
  // inside.
  ASSERT_TRUE(Tx(lib_.db(), [](const Db& tx) -> base::Result<> {
    Stmt clean = BX_TRY(tx.PrepareContext(Bg(), kSetSearchLabelClean.text()));
    Stmt remove = BX_TRY(tx.PrepareContext(Bg(), kDeleteSearchLabel.text()));
    for (int64_t id : {7, 10, 11}) BX_TRY(clean.ExecContext(Bg(), id));
    // Labels 12 and 14 have no relations, so the foreign key lets them go without any step before.
    for (int64_t id : {12, 14}) BX_TRY(remove.ExecContext(Bg(), id));
    return base::Ok();
  }));
  // Labels 7 and 11 were dirty in the seed data, so the 0 shows that the prepared statement took
  // effect for the first id and for the last.
  EXPECT_EQ(lib_.Label(7).dirty, 0);
  EXPECT_EQ(lib_.Label(11).dirty, 0);
  // 14 seeded labels less the two deleted.
  EXPECT_EQ(lib_.Count("search_label"), 12);
}

}  // namespace
}  // namespace brendolax::db
