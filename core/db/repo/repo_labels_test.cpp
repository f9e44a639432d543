/*
 * Runs the search-label calls of the repository against a fixture's database and checks the rows
 * they leave behind. Labels are made through the repository itself, related to media that the
 * fixture inserts, and then moved into the wanted condition by further calls or by plain SQL. Two
 * columns carry most of the checks: dirty is 1 while a change still waits for the push, and state
 * is 1 once a row is marked as removed. A relation needs its label and its medium to exist first,
 * and a label can't be deleted while a relation row refers to it. Each test gets a new fixture, so
 * counts and ids don't carry over from one test to the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/db/repo/repo.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

// Language 0 isn't named here: a label stored with it is found from both of these languages.
constexpr int64_t kEnglish = 1, kGerman = 2;
// The type decides more than the grouping: labels of type kTime are left out of what the sync
// collects, so tests about pushes use the other two.
constexpr int64_t kTime = 0, kLocation = 1, kText = 2;

class RepoLabelsTest : public ::testing::Test {
 protected:
  Repo& repo() { return f_.repo(); }
  int64_t AddMedium() { return f_.library().Insert(Medium{.file_name = "a.jpg"}); }
  // The argument is pasted in after FROM, so callers may add a condition, as in "search_label
  // WHERE dirty = 0". The count starts at -1, so a failed query can't pass for an empty table.
  int64_t Count(const std::string& table) {
    int64_t count = -1;
    EXPECT_TRUE(f_.db().QueryRowContext(ctx_, "SELECT COUNT(*) FROM " + table).Scan(count));
    return count;
  }
  // (state, dirty) of the relation.
  std::pair<int64_t, int64_t> StateDirty(int64_t media_id, int64_t label_id) {
    const SearchLabelMedium r = Relation(media_id, label_id);
    return {r.state, r.dirty};
  }
  // A missing row fails the test but doesn't stop it; the caller then gets a default record.
  SearchLabelMedium Relation(int64_t media_id, int64_t label_id) {
    SearchLabelMedium r;
    EXPECT_TRUE(f_.db()
                    .QueryRowContext(ctx_,
                                     "SELECT media_id, label_id, dirty, state FROM "
                                     "search_label_media WHERE media_id = ? AND label_id = ?",
                                     media_id, label_id)
                    .ScanRecord(r));
    return r;
  }
  // Stores through InsertSearchLabel, so a new label comes back dirty and active. Calling it again
  // with the same language, type and text returns the stored row with the new order. The returned
  // value is a snapshot: later calls change the row, not this copy, and several tests rely on that
  // to play the values that were sent.
  SearchLabel Label(std::string_view text, int64_t language = kEnglish, int64_t type = kText,
                    int64_t order = 1, bool visible = true) {
    auto label = repo().InsertSearchLabel(ctx_, language, type, text, order, visible);
    EXPECT_TRUE(label) << label.error().Message();
    return label ? *label : SearchLabel{};
  }

  base::Context ctx_;
  testing::RepoFixture f_;
};

// Walks one label through being stored, sent, marked for deletion and stored again. The second
// store asks for order 9 and invisible; the order goes from 5 to 9, but visibility, the pending
// deletion and the remote id stay.
TEST_F(RepoLabelsTest, StoringATripleAgainKeepsTheLabelAndItsFlags) {
  const SearchLabel first = Label("Rome", kEnglish, kLocation, 5, true);
  EXPECT_EQ(std::tie(first.dirty, first.state, first.remote_id), std::tuple(1, 0, std::nullopt));
  // The row still equals `first`, so this leaves it clean; the dirty flag seen below therefore
  // comes from the deletion mark.
  ASSERT_TRUE(repo().SetRemoteSearchLabelInfo(ctx_, "77", first));
  ASSERT_TRUE(repo().MarkSearchLabelForDeletion(ctx_, first.id));

  const SearchLabel again = Label("Rome", kEnglish, kLocation, 9, false);
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(again.autocomplete_order, 9);
  EXPECT_TRUE(again.visible);  // once visible, always visible
  // Storing the text again doesn't revive a label whose deletion is pending.
  EXPECT_EQ(std::tie(again.dirty, again.state), std::tuple(1, 1));
  EXPECT_EQ(again.remote_id, "77");

  // The language is part of the key, so the same text in German is a separate row.
  EXPECT_NE(Label("Rome", kGerman, kLocation).id, first.id);
  const SearchLabel neutral = Label("Romeo", 0, kText);
  for (int64_t language : {kEnglish, kGerman}) {
    // The search matches inside the text: "omeo" occurs in "Romeo" but not in the two "Rome"
    // labels, which leaves one result.
    auto found = repo().GetSearchLabelWhereLike(ctx_, language, "omeo");
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].id, neutral.id);
  }
}

TEST_F(RepoLabelsTest, LabelsFromTheServiceAdoptLocalOnesWithoutAnIdKeepingTheirChanges) {
  // Made here and not sent yet, later than the records (which carry no time): one as the
  // service has it, one with another order and visibility, one deleted since.
  const SearchLabel same = Label("Rome", kEnglish, kLocation, 8, true);
  const SearchLabel local = Label("Paris", kEnglish, kLocation, 3, false);
  const SearchLabel deleted = Label("Bern", kEnglish, kLocation, 8, true);
  ASSERT_TRUE(repo().MarkSearchLabelForDeletion(ctx_, deleted.id));
  // Has remote id "10" before the bulk call, so the record that offers "30" for the same triple
  // must not touch it.
  const SearchLabel known = Label("Oslo", kEnglish, kLocation);
  ASSERT_TRUE(repo().SetRemoteSearchLabelInfo(ctx_, "10", known));
  const std::vector<InsertRemoteSearchLabelParams> labels{
      {.language = kEnglish,
       .label_type = kLocation,
       .text = "Rome",
       .autocomplete_order = 8,
       .remote_id = "15",
       .visible = true},
      {.language = kEnglish,
       .label_type = kLocation,
       .text = "Paris",
       .autocomplete_order = 8,
       .remote_id = "20",
       .visible = true},
      {.language = kEnglish,
       .label_type = kLocation,
       .text = "Bern",
       .autocomplete_order = 8,
       .remote_id = "25",
       .visible = true},
      {.language = kEnglish, .label_type = kLocation, .text = "Oslo", .remote_id = "30"},
      {.language = kEnglish,
       .label_type = kLocation,
       .text = "Lima",
       .autocomplete_order = 4,
       .state = 1,
       .remote_id = "40"}};
  ASSERT_TRUE(repo().InsertSearchLabelsBulk(ctx_, labels));

  // (dirty, state, order, visible): what the service lacks stays for the push.
  const auto flags = [&](const std::string& remote_id, int64_t id) {
    const SearchLabel l = *repo().FindSearchLabelByRemoteId(ctx_, remote_id);
    EXPECT_EQ(l.id, id) << remote_id;
    return std::tuple(l.dirty, l.state, l.autocomplete_order, l.visible);
  };
  // Order 8 and visible on both sides: nothing is left to send, so the label turns clean.
  EXPECT_EQ(flags("15", same.id), std::tuple(0, 0, 8, true));
  // The label keeps its own order 3 and stays invisible against the record's 8 and visible; it
  // takes the id but stays dirty.
  EXPECT_EQ(flags("20", local.id), std::tuple(1, 0, 3, false));
  // Order and visibility agree with the record, yet the pending deletion alone keeps the label
  // dirty.
  EXPECT_EQ(flags("25", deleted.id), std::tuple(1, 1, 8, true));
  EXPECT_EQ(repo().FindSearchLabelByRemoteId(ctx_, "10")->id, known.id);
  EXPECT_TRUE(repo().FindSearchLabelByRemoteId(ctx_, "30").error().Is(ErrNoRows()));
  // There was no local "Lima", so the record is stored as a new clean row, with its state 1 taken
  // over.
  const SearchLabel lima = *repo().FindSearchLabelByRemoteId(ctx_, "40");
  EXPECT_EQ(std::tie(lima.dirty, lima.state), std::tuple(0, 1));
  EXPECT_TRUE(repo().InsertSearchLabelsBulk(ctx_, {}));
}

TEST_F(RepoLabelsTest, TheServiceIdOfALabelKeepsWhatChangedSinceItsValuesWereSent) {
  // As sent with its creation; meanwhile one label moved, one was deleted.
  const SearchLabel as_sent = Label("Rome", kEnglish, kLocation, 8, true);
  const SearchLabel moved = Label("Paris", kEnglish, kLocation, 8, true);
  const SearchLabel deleted = Label("Bern", kEnglish, kLocation, 8, true);
  // Changes a copy, so `moved` still holds order 8, the value that was sent, when it is passed as
  // the known label below.
  ASSERT_TRUE(repo().UpdateSearchLabel(ctx_, [&] {
    SearchLabel l = moved;
    l.autocomplete_order = 2;
    return l;
  }()));
  ASSERT_TRUE(repo().MarkSearchLabelForDeletion(ctx_, deleted.id));
  ASSERT_TRUE(repo().SetRemoteSearchLabelInfo(ctx_, "1", as_sent));
  // Known order 8 against 2 in the row: the id is stored, but the row stays dirty with order 2.
  ASSERT_TRUE(repo().SetRemoteSearchLabelInfo(ctx_, "2", moved));
  // `deleted` was read before the deletion mark, so its state 0 differs from the row's 1.
  ASSERT_TRUE(repo().SetRemoteSearchLabelInfo(ctx_, "3", deleted));
  const auto flags = [&](const std::string& remote_id) {
    const SearchLabel l = *repo().FindSearchLabelByRemoteId(ctx_, remote_id);
    return std::tuple(l.dirty, l.state, l.autocomplete_order);
  };
  EXPECT_EQ(flags("1"), std::tuple(0, 0, 8));
  EXPECT_EQ(flags("2"), std::tuple(1, 0, 2));
  EXPECT_EQ(flags("3"), std::tuple(1, 1, 8));
}

// The service stamps a creation with its own clock, which may run behind this device's:
// a label changed here while its creation was on the wire keeps the later of the two
// times, or a change the other device makes between them would win over it.
TEST_F(RepoLabelsTest, TheServiceIdOfALabelChangedSinceItWasSentKeepsTheLaterTime) {
  const SearchLabel as_sent = Label("Rome", kEnglish, kLocation, 8, true);
  const SearchLabel behind = Label("Paris", kEnglish, kLocation, 8, true);
  const SearchLabel ahead = Label("Oslo", kEnglish, kLocation, 8, true);
  // Separates the time of the change from the creation; otherwise both would carry the same stamp.
  f_.clock().Advance(base::hours(1));
  const base::Time moved_at = f_.clock().Now();
  // The loop variable is a copy, so `behind` and `ahead` keep order 8 as the sent values while
  // their rows move to 2.
  for (SearchLabel l : {behind, ahead}) {
    l.autocomplete_order = 2;
    ASSERT_TRUE(repo().UpdateSearchLabel(ctx_, l));
  }
  // The creations lie one hour before moved_at, so this time is after them but before the change;
  // `later` is after both.
  const base::Time earlier = moved_at.Add(-base::minutes(30));
  const base::Time later = moved_at.Add(base::minutes(30));
  ASSERT_TRUE(repo().SetRemoteSearchLabelInfo(ctx_, "1", as_sent, earlier));
  ASSERT_TRUE(repo().SetRemoteSearchLabelInfo(ctx_, "2", behind, earlier));
  ASSERT_TRUE(repo().SetRemoteSearchLabelInfo(ctx_, "3", ahead, later));
  // Reads the column by local id, so the check sees the stored time itself.
  const auto time = [&](int64_t id) {
    std::optional<base::Time> at;
    EXPECT_TRUE(f_.db()
                    .QueryRowContext(ctx_, "SELECT updated_at FROM search_label WHERE id = ?", id)
                    .Scan(at));
    return at;
  };
  // Nothing changed since the send, so the service's time replaces the local one.
  EXPECT_EQ(time(as_sent.id), earlier);
  // The change is 30 minutes younger than the service's stamp and keeps its own time; for `ahead`
  // it is the other way round.
  EXPECT_EQ(time(behind.id), moved_at);
  EXPECT_EQ(time(ahead.id), later);
}

// An update that hits no row is reported as an error with the row count, while an exact-match
// lookup that finds nothing just returns an empty optional.
TEST_F(RepoLabelsTest, RemoteInfoNeedsExactlyOneLabel) {
  auto missing = repo().SetRemoteSearchLabelInfo(ctx_, "5", SearchLabel{.id = 999});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(),
            "expected 1 row got 0 when updating remote search label info");
  EXPECT_EQ(repo().FindSearchLabelExactMatch(ctx_, kEnglish, kText, "none"), std::nullopt);
}

TEST_F(RepoLabelsTest, BulkDeletesRollBackOnTheFirstLabelStillInUse) {
  const int64_t medium = AddMedium();
  const SearchLabel free = Label("free");
  const SearchLabel used = Label("used");
  ASSERT_TRUE(repo().InsertSearchLabelMedia(ctx_, used.id, medium));
  // The relation is only marked, its row still exists, and so the foreign key keeps refusing the
  // deletion of the label.
  f_.Exec("UPDATE search_label_media SET state = 1");  // removed, not yet gone

  // The deletable label comes first: it is gone before `used` fails, so a count of 2 afterwards
  // proves the rollback.
  const std::vector<int64_t> ids{free.id, used.id};
  auto deleted = repo().DeleteSearchLabels(ctx_, ids);
  ASSERT_FALSE(deleted);
  EXPECT_THAT(deleted.error().Message(),
              HasSubstr("error deleting search label " + std::to_string(used.id) + ": "));
  // The added message text must not hide the kind of error, which callers can still test for.
  EXPECT_TRUE(IsConstraintError(deleted.error()));
  EXPECT_EQ(Count("search_label"), 2);
  EXPECT_FALSE(repo().DeleteSearchLabel(ctx_, used.id));

  // Neither row changed since it was read, as the failed deletions left both in place, so both
  // match and turn clean.
  const std::vector<SearchLabel> pushed{free, used};
  ASSERT_TRUE(repo().SetSearchLabelsClean(ctx_, pushed));
  EXPECT_EQ(Count("search_label WHERE dirty = 0"), 2);
  EXPECT_TRUE(repo().SetSearchLabelsClean(ctx_, {}));
  EXPECT_TRUE(repo().DeleteSearchLabels(ctx_, {}));
}

// Covers the compared values one at a time: text, visibility, order and state. If the comparison
// left one out, a change to it made during a push would be marked clean and never sent.
TEST_F(RepoLabelsTest, AChangeDuringThePushStaysDirty) {
  // Each made after the push read the label.
  const char* changes[] = {"text = 'changed'", "visible = NOT visible",
                           "autocomplete_order = autocomplete_order + 1", "state = 1"};
  // The fragment is part of both texts, so each round works on two new labels.
  for (const char* change : changes) {
    const SearchLabel sent = Label(std::string("sent ") + change);
    const SearchLabel other = Label(std::string("other ") + change);
    // Makes the labels of earlier rounds dirty again too, which is harmless because the counts
    // below are limited to one id.
    f_.Exec("UPDATE search_label SET dirty = 1");
    // Plain SQL changes the row behind the snapshot: with the order fragment the row holds 2 while
    // `sent` still says 1.
    f_.Exec("UPDATE search_label SET " + std::string(change) +
            " WHERE id = " + std::to_string(sent.id));
    const std::vector<SearchLabel> pushed{sent, other};
    ASSERT_TRUE(repo().SetSearchLabelsClean(ctx_, pushed));
    EXPECT_EQ(Count("search_label WHERE dirty = 1 AND id = " + std::to_string(sent.id)), 1)
        << change;
    // One changed label doesn't keep the others of the same push from turning clean.
    EXPECT_EQ(Count("search_label WHERE dirty = 0 AND id = " + std::to_string(other.id)), 1)
        << change;
  }
}

// Takes relations through the combinations of state and dirty, as found here and as reported by
// the service. The result depends on the stored flags, so the order of the steps matters.
TEST_F(RepoLabelsTest, RelationUpsertsFollowTheirState) {
  const int64_t medium = AddMedium();
  const SearchLabel a = Label("a"), b = Label("b");
  ASSERT_TRUE(repo().InsertSearchLabelMediaRemote(ctx_, a.id, medium));
  ASSERT_TRUE(repo().InsertSearchLabelMedia(ctx_, a.id, medium));  // active: unchanged
  EXPECT_EQ(Relation(medium, a.id).dirty, 0);

  ASSERT_TRUE(repo().InsertSearchLabelMediaRemote(ctx_, b.id, medium));
  // Without a condition this hits both relations: each is now a deletion made here and not yet
  // sent.
  f_.Exec("UPDATE search_label_media SET state = 1, dirty = 1");
  ASSERT_TRUE(repo().InsertSearchLabelMedia(ctx_, a.id, medium));
  // Finding the label again here does undo the pending deletion, and the relation must be pushed
  // as active.
  EXPECT_THAT(StateDirty(medium, a.id), Pair(0, 1));
  // The service's relation never takes back a deletion made here and not sent yet.
  ASSERT_TRUE(repo().InsertSearchLabelMediaRemote(ctx_, b.id, medium));
  EXPECT_THAT(StateDirty(medium, b.id), Pair(1, 1));
  // Stands for the push having sent the deletion: state stays 1 but nothing is waiting, so the
  // service's relation may now revive it.
  f_.Exec("UPDATE search_label_media SET dirty = 0");
  ASSERT_TRUE(repo().InsertSearchLabelMediaRemote(ctx_, b.id, medium));
  EXPECT_THAT(StateDirty(medium, b.id), Pair(0, 0));

  // The single insert passes the foreign-key error on, unlike the bulk insert, which logs and
  // skips.
  EXPECT_TRUE(IsConstraintError(repo().InsertSearchLabelMedia(ctx_, a.id, 999).error()));
}

TEST_F(RepoLabelsTest, TheLabelsOfAMediumAreStoredTogether) {
  const int64_t medium = AddMedium();
  const MediumLabel march{kEnglish, kTime, "March", 3, false};
  const MediumLabel date{kEnglish, kTime, "05.03.2023", 1678000000, false};
  // Four entries, two distinct texts: "05.03.2023" comes twice unchanged, and "March" returns with
  // order 4 and visible, which must win over 3 and invisible.
  const MediumLabel labels[] = {march, date, date, {kEnglish, kTime, "March", 4, true}};
  ASSERT_TRUE(repo().InsertSearchLabelsForMedium(ctx_, medium, labels));
  EXPECT_EQ(Count("search_label"), 2);
  EXPECT_EQ(Count("search_label_media"), 2);
  const SearchLabel stored = *repo().FindSearchLabelExactMatch(ctx_, kEnglish, kTime, "March");
  EXPECT_EQ(std::tie(stored.autocomplete_order, stored.visible), std::tuple(4, true));
  // Active and dirty, as for a relation found on this device.
  EXPECT_EQ(StateDirty(medium, stored.id), (std::pair<int64_t, int64_t>(0, 1)));

  // A medium gone meanwhile: its labels are kept, its relations refused without a failure.
  ASSERT_TRUE(repo().InsertSearchLabelsForMedium(ctx_, medium + 100, labels));
  EXPECT_EQ(Count("search_label_media"), 2);

  // Any other failure leaves nothing of the call behind.
  ASSERT_TRUE(f_.db().ExecContext(ctx_,
                                  "CREATE TRIGGER boom BEFORE INSERT ON search_label"
                                  " WHEN NEW.text = 'boom' BEGIN SELECT json('{'); END"));
  // The first label is stored before the second one fires the trigger, so its absence afterwards
  // shows the rollback. The trigger fails on malformed JSON, which is no constraint error and so
  // isn't skipped.
  const MediumLabel failing[] = {{kEnglish, kText, "kept out", 1, true},
                                 {kEnglish, kText, "boom", 1, true}};
  EXPECT_FALSE(repo().InsertSearchLabelsForMedium(ctx_, medium, failing));
  EXPECT_EQ(Count("search_label"), 2);
  EXPECT_EQ(Count("search_label_media"), 2);
}

TEST_F(RepoLabelsTest, BulkRelationsSkipFailingElementsAndKeepExistingOnes) {
  const int64_t medium = AddMedium();
  const SearchLabel a = Label("a"), b = Label("b"), c = Label("c");
  ASSERT_TRUE(repo().InsertSearchLabelMedia(ctx_, a.id, medium));
  // Sets only the state; dirty is still 1 from the insert, and this is what protects the relation
  // from the bulk deletion at the end.
  f_.Exec("UPDATE search_label_media SET state = 1");
  const std::vector<LabelMediumRelation> relations{
      {.label_id = a.id, .media_id = medium},
      {.label_id = b.id, .media_id = 999},  // no such medium
      {.label_id = c.id, .media_id = medium}};
  ASSERT_TRUE(repo().InsertSearchLabelMediaBulk(ctx_, relations));
  // The bulk insert leaves an existing relation alone, even a removed one.
  EXPECT_EQ(Relation(medium, a.id).state, 1);
  // Stored although the element before it failed; active and clean, as it comes from the service.
  EXPECT_THAT(StateDirty(medium, c.id), Pair(0, 0));
  EXPECT_THAT(f_.log().Text(), HasSubstr("error inserting search label media"));

  // A pulled record without a relation takes away only what holds no change of this
  // device's: the deletion of `a` still waits for its push.
  ASSERT_TRUE(repo().DeleteSearchLabelMediaBulk(ctx_, relations));
  // The clean relation of `c` is deleted, the one of `b` never existed, and the dirty one of `a`
  // remains.
  EXPECT_EQ(Count("search_label_media"), 1);
  EXPECT_EQ(Relation(medium, a.id).state, 1);
}

TEST_F(RepoLabelsTest, IndexResetForgetsTheLabelCursor) {
  const int64_t medium = AddMedium();
  // With a relation in place the reset succeeds only if it deletes relations before labels.
  ASSERT_TRUE(repo().InsertSearchLabelMedia(ctx_, Label("x").id, medium));
  ASSERT_TRUE(repo().SetSetting(ctx_, "remoteSearchLabelCursor", "c1"));
  ASSERT_EQ(repo().GetSetting(ctx_, "remoteSearchLabelCursor"), "c1");
  ASSERT_TRUE(repo().ResetIndex(ctx_));
  // With the cursor kept, the next sync could continue from "c1" and miss the labels just deleted.
  EXPECT_EQ(repo().GetSetting(ctx_, "remoteSearchLabelCursor"), std::nullopt);
  EXPECT_EQ(f_.SettingRow("remoteSearchLabelCursor"), std::nullopt);
  EXPECT_EQ(Count("search_label") + Count("search_label_media"), 0);
  // Resetting an index that is already empty is no error.
  EXPECT_TRUE(repo().ResetIndex(ctx_));
}

TEST_F(RepoLabelsTest, PerTypeResetNeedsTheRelationsGoneFirst) {
  const int64_t medium = AddMedium();
  ASSERT_TRUE(repo().InsertSearchLabelMedia(ctx_, Label("2024", kEnglish, kTime).id, medium));
  ASSERT_TRUE(repo().InsertSearchLabelMedia(ctx_, Label("Rome", kEnglish, kLocation).id, medium));
  // The "2024" label still has its relation, so the labels of this type can't go yet.
  EXPECT_TRUE(IsConstraintError(repo().ResetIndexForLabelType(ctx_, kTime).error()));
  ASSERT_TRUE(repo().DeleteMediaRelationsForLabelType(ctx_, kTime));
  ASSERT_TRUE(repo().ResetIndexForLabelType(ctx_, kTime));
  // The location label and its relation survive, so both calls kept to the type they were given.
  auto left = repo().GetAllSearchLabelsForMedia(ctx_, medium);
  ASSERT_TRUE(left);
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ((*left)[0].text, "Rome");
}

// Both media carry the same label, but just the first comes back from each of the searches.
TEST_F(RepoLabelsTest, MediaSearchesByLabel) {
  const int64_t shown = f_.library().Insert(Medium{.state = 2, .file_name = "a"});
  const int64_t hidden = f_.library().Insert(Medium{.file_name = "b", .hidden = 1});
  const SearchLabel rome = Label("Rome", kEnglish, kLocation);
  ASSERT_TRUE(repo().InsertSearchLabelMedia(ctx_, rome.id, shown));
  ASSERT_TRUE(repo().InsertSearchLabelMedia(ctx_, rome.id, hidden));
  // Matches "Rome" in the middle of the text and without regard to case.
  auto like = repo().SearchMediaWhereLabelLike(ctx_, "OM");
  ASSERT_TRUE(like);
  EXPECT_THAT(testing::Ids(*like), ElementsAre(shown));
  EXPECT_THAT(testing::Ids(*repo().SearchMediaWhereTypeAndLabelStartsWith(ctx_, kLocation, "Ro")),
              ElementsAre(shown));
  // The prefix fits, but the label is of type kLocation, so the type filter excludes it.
  EXPECT_THAT(*repo().SearchMediaWhereTypeAndLabelStartsWith(ctx_, kText, "Ro"), IsEmpty());
  EXPECT_THAT(testing::Ids(*repo().SearchMediaWhereLabel(ctx_, rome.id)), ElementsAre(shown));
  EXPECT_TRUE(*repo().SearchLabelHasMedia(ctx_, rome.id));
  EXPECT_FALSE(*repo().SearchLabelHasMedia(ctx_, Label("none").id));
}

// In SQL LIKE, % and _ are wildcards, so typed text must be escaped before it goes into a pattern.
TEST_F(RepoLabelsTest, TypedWildcardsMatchOnlyThemselves) {
  std::map<std::string, int64_t> media;  // by the text of its one label
  // The texts come in pairs: the second of each would also match if the special character in the
  // first were taken as a pattern or dropped, as "1000" for "100%" or "axb" for "a_b".
  for (const char* text : {"100%", "1000", "a_b", "axb", "a\\b", "ab"}) {
    media[text] = f_.library().Insert(Medium{.file_name = text});
    ASSERT_TRUE(repo().InsertSearchLabelMedia(ctx_, Label(text).id, media[text]));
  }
  // Unescaped, "a_" would also find "axb" and "ab", and "0%" would find "1000". The last case,
  // "1", has no special character and shows that plain text still finds several labels.
  const struct {
    std::string typed;
    std::vector<std::string> want;
  } cases[] = {
      {"%", {"100%"}},  {"0%", {"100%"}},   {"_", {"a_b"}},          {"a_", {"a_b"}},
      {"\\", {"a\\b"}}, {"a\\b", {"a\\b"}}, {"1", {"100%", "1000"}},
  };
  for (const auto& c : cases) {
    const std::vector<SearchLabel> found =
        repo().GetSearchLabelWhereLike(ctx_, kEnglish, c.typed).value();
    std::vector<std::string> labels;
    for (const SearchLabel& l : found) labels.push_back(l.text);
    EXPECT_THAT(labels, UnorderedElementsAreArray(c.want)) << c.typed;
    std::vector<int64_t> want_media;
    for (const std::string& text : c.want) want_media.push_back(media[text]);
    // Each medium has exactly one label, so the media search must return the media of the same
    // texts.
    EXPECT_THAT(testing::Ids(repo().SearchMediaWhereLabelLike(ctx_, c.typed).value()),
                UnorderedElementsAreArray(want_media))
        << c.typed;
  }
  // The prefix search builds its own pattern and needs the same escaping.
  EXPECT_THAT(repo().SearchMediaWhereTypeAndLabelStartsWith(ctx_, kText, "a_").value(),
              ElementsAre(::testing::Field(&Medium::id, media["a_b"])));
}

TEST_F(RepoLabelsTest, PendingMediaAndLocalLabelsForTheSync) {
  const int64_t medium = AddMedium();
  const SearchLabel time = Label("2024", kEnglish, kTime);
  const SearchLabel text = Label("", kEnglish, kText, 99999, false);  // placeholder
  ASSERT_TRUE(repo().InsertSearchLabelMedia(ctx_, time.id, medium));
  auto pending = repo().GetPendingSearchTagMedia(ctx_);
  ASSERT_TRUE(pending);
  EXPECT_THAT(*pending, IsEmpty());  // time labels never leave the device
  ASSERT_TRUE(repo().InsertSearchLabelMedia(ctx_, text.id, medium));
  // The medium has two dirty relations now but is listed once, on account of its text label.
  pending = repo().GetPendingSearchTagMedia(ctx_);
  ASSERT_EQ(pending->size(), 1u);
  EXPECT_EQ((*pending)[0].id, medium);
  auto local = repo().GetNewLocalSearchLabels(ctx_);
  ASSERT_TRUE(local);
  // Both labels are new and have no remote id, yet the time label is left out; being invisible
  // doesn't exclude the other one.
  EXPECT_THAT(testing::Ids(*local), UnorderedElementsAre(text.id));
}

}  // namespace
}  // namespace brendolax::db
