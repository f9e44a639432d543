/*
 * Runs the media pull against a fake service and a library of its own, and checks what is left in
 * both. A test serves media as another device would, pulls once, changes the served media or the
 * library, and pulls again. The first pull finds no stored cursor and is the initial one; the
 * pulls after it start from the cursor it stored, apply changes and report them to the observer.
 * Results are read from rows, labels, faces, observer events, the log and the requests the service
 * received. Tests about timing stop a pull at a chosen point, by a held request or a gate on a
 * repo call, and edit the library there.
 */
#include "core/sync/media_pull.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "core/db/repo/setting_keys.h"
#include "core/db/repo/testing/gate_at.h"
#include "core/search/indexer.h"
#include "core/sync/testing/sync_fixture.h"

namespace brendolax::sync {
namespace {

using api::MediaStatus;
using api::testing::FakeState;
using api::testing::Fault;
using api::testing::OtherDevice;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The instant lies on both sides of a new year: 2023 in UTC, 2024 at +01:00. The test of time
// labels needs this, because there the year label tells which zone the labels were built from.
const base::Time kTaken = base::Time::FromUnix(1'704'065'400, 0, 3600);  // 2024-01-01T00:30+01:00

// Each test gets a fresh fixture, so its first pull is initial unless the test stores a cursor
// before. A test about updates, deletions or events therefore has to pull once to set the scene.
class MediaPullTest : public ::testing::Test {
 protected:
  // Gives the result back unchecked, for tests that expect the pull to fail or that compare its
  // counters.
  base::Result<RemoteSyncStats> Pull() {
    return f_.sync().SyncRemoteMediaChanges(f_.ctx(), &f_.observer(), nullptr);
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on to
  // its own checks.
  void PullOk() {
    const auto stats = Pull();
    ASSERT_TRUE(stats) << stats.error().Message();
  }
  // Changes the served medium as another device would, raising its version.
  void Change(api::ID id, const std::function<void(api::MediaWithKey&)>& change) {
    // The service's clock moves on before the change. Pages are sorted by update time, so the
    // changed medium comes after the cursor of the pull before and is sent again.
    f_.fake().With([&](FakeState& s) {
      s.now = s.now.Add(base::seconds(1));
      ASSERT_TRUE(s.media.Change({id.Value(), 0}, s.now, change));
    });
  }
  // The record is sealed again with the key the medium already has, so the pull opens the changed
  // medium just as it opened it before.
  void ChangeMeta(api::ID id, const api::MediaMetaData& meta) {
    Change(id, [&](api::MediaWithKey& m) {
      m.media.cry_meta = f_.device().SealMetaData(meta, f_.device().MediumKey(m));
    });
  }
  // The texts of the medium's labels of a type.
  std::vector<std::string> LabelTexts(int64_t media_id, int64_t type) {
    std::vector<std::string> texts;
    // Held by name: a range over value() of the temporary would outlive the result.
    const auto labels = f_.repo().GetAllSearchLabelsForMedia(f_.ctx(), media_id);
    for (const db::SearchLabel& l : labels.value()) {
      if (l.label_type == type) texts.push_back(l.text);
    }
    return texts;
  }
  // Gives the new label a service id, so that a record naming `remote_id` finds it at the first
  // look-up and the pull need not fetch the label stream for it. The check is an EXPECT because an
  // ASSERT cannot stand in a function that returns a value.
  int64_t LocalLabel(int64_t type, const std::string& text, int64_t remote_id) {
    const db::SearchLabel label =
        f_.repo().InsertSearchLabel(f_.ctx(), 1, type, text, 0, true).value();
    EXPECT_TRUE(f_.repo().SetRemoteSearchLabelInfo(f_.ctx(), std::to_string(remote_id), label));
    return label.id;
  }

  testing::SyncFixture f_;
};

// Of the four media served, all count as received and two are added. The trashed one is stored
// like any other row, while the deleted and the keyless one leave no row.
TEST_F(MediaPullTest, AnInitialPullInsertsWithoutReportingAndPassesOverDeletedMedia) {
  const api::ID photo = f_.Serve(f_.Meta("a.jpg", kTaken));
  const api::ID trashed = f_.Serve(f_.Meta("b.jpg", kTaken), MediaStatus::kTrashed);
  f_.Serve(f_.Meta("c.jpg", kTaken), MediaStatus::kDeleted);
  const api::ID keyless = f_.Serve(f_.Meta("d.jpg", kTaken));
  f_.fake().With([&](FakeState& s) {
    // A medium without a key is passed over without counting as failed, unlike one whose key
    // belongs to another account.
    s.media.Change({keyless.Value(), 0}, s.now, [](api::MediaWithKey& m) { m.cry_key.reset(); });
  });
  std::vector<std::tuple<int64_t, int64_t, int64_t>> progress;
  const auto stats = f_.sync().SyncRemoteMediaChanges(
      f_.ctx(), &f_.observer(), [&](int64_t added, int64_t labels, int64_t faces) {
        progress.emplace_back(added, labels, faces);
      });
  ASSERT_TRUE(stats) << stats.error().Message();

  EXPECT_EQ(stats->String(),
            "Added: 2, Deleted: 0, Updated: 0, Recieved: 4, Failed: 0, Faces: 0, Labels: 0");
  // The one page brings three progress calls, each with the running totals. No record here carries
  // labels or faces, so the last two numbers stay 0.
  EXPECT_THAT(progress, ElementsAre(std::tuple{2, 0, 0}, std::tuple{2, 0, 0}, std::tuple{2, 0, 0}));
  EXPECT_THAT(f_.observer().events, IsEmpty());
  // The empty cursor is what makes the pull initial. A single request also shows that the label
  // stream is not fetched when no record names a label or person.
  EXPECT_THAT(f_.Requests(), ElementsAre("GET /api/v1/sync/media?cursor=&sortField=updatedAt"
                                         "&sortDirection=asc&count=2000"));
  const auto row = f_.Row(photo);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->file_name, "a.jpg");
  EXPECT_EQ(row->state, 1);
  EXPECT_EQ(row->version, 1);
  EXPECT_EQ(row->ts->FormatRFC3339(), "2024-01-01T00:30:00+01:00");
  EXPECT_EQ(row->dirty, 0);
  EXPECT_EQ(f_.Row(trashed)->state, 2);
  EXPECT_FALSE(f_.Row(keyless));
  // The stored cursor is what turns the next pull into a later one, which looks for existing rows
  // and reports.
  EXPECT_FALSE(f_.repo().GetUpdateMediaCursor(f_.ctx()).empty());
}

TEST_F(MediaPullTest, AnInitialPullUsesAMediumStoredAlreadyWithoutChangingIt) {
  const int64_t label = LocalLabel(1, "Wien", 5001);
  const api::ID id = f_.Serve(f_.Meta("a.jpg", kTaken, {5001}));
  // A row with the service's id is there before the first pull, under another file name, so that
  // an overwrite would show.
  const int64_t mine = f_.library().library().Insert(
      db::Medium{.remote_id = id.String(), .state = 1, .file_name = "mine.jpg", .version = 9});
  PullOk();
  EXPECT_EQ(f_.Row(id)->file_name, "mine.jpg");
  EXPECT_THAT(
      f_.log().Text(),
      HasSubstr("skipping insert of media item that has already been synced in login sync"));
  // The insert is skipped, but the record's label still has to reach the medium: the relation is
  // stored for the row that was already there.
  EXPECT_EQ(f_.repo().GetAllSearchLabelsForMedia(f_.ctx(), mine)->at(0).id, label);
}

TEST_F(MediaPullTest, ALaterPullAppliesChangesAndReportsThem) {
  const api::ID flags = f_.Serve(f_.Meta("a.jpg", kTaken));
  const api::ID trashed = f_.Serve(f_.Meta("b.jpg", kTaken));
  const api::ID deleted = f_.Serve(f_.Meta("c.jpg", kTaken));
  const api::ID same = f_.Serve(f_.Meta("d.jpg", kTaken));
  PullOk();
  const int64_t flags_id = f_.Row(flags)->id, trashed_id = f_.Row(trashed)->id,
                deleted_id = f_.Row(deleted)->id;
  // A cached thumbnail of the medium about to be deleted, to show that the deletion clears the
  // cache along with the row.
  const cache::Key thumb = cache::NewPhotoRepKey("150sq", deleted_id);
  ASSERT_TRUE(cache::PutByteSlice(*f_.cache().cache(), crypto::ToBytes("thumb"), thumb));

  Change(flags, [](api::MediaWithKey& m) { m.media.liked = m.media.hidden = true; });
  Change(trashed, [](api::MediaWithKey& m) {
    m.media.default_fields.status = MediaStatus::kTrashed;
    m.media.liked = true;
  });
  Change(deleted,
         [](api::MediaWithKey& m) { m.media.default_fields.status = MediaStatus::kDeleted; });
  // Sent again with the version the library holds: nothing to write or tell.
  f_.fake().With([&](FakeState& s) {
    // The update time moves past the cursor so that the medium is sent, but its version stays the
    // one the row has. The changed flag must then be ignored, since the version decides whether
    // there is anything to apply.
    api::MediaWithKey m = *s.media.Get({same.Value(), 0});
    m.media.default_fields.updated_at = s.now.Add(base::seconds(10));
    m.media.hidden = true;
    s.media.PutAsIs(m);
  });
  const api::ID added = f_.Serve(f_.Meta("e.jpg", kTaken));
  const auto stats = Pull();
  ASSERT_TRUE(stats) << stats.error().Message();

  // Five media come in: one is added, one deleted and two updated, the trashed one counting as an
  // update. The fifth has the version already held and shows only in the received count.
  EXPECT_EQ(stats->String(),
            "Added: 1, Deleted: 1, Updated: 2, Recieved: 5, Failed: 0, Faces: 0, Labels: 0");
  const int64_t added_id = f_.Row(added)->id;
  // Events come in page order. Moving to the trash is told as a removal, and the flag changed
  // along with it is still told after that.
  EXPECT_THAT(f_.observer().events, ElementsAre("liked " + std::to_string(flags_id) + " 1",
                                                "hidden " + std::to_string(flags_id) + " 1",
                                                "removed " + std::to_string(trashed_id),
                                                "liked " + std::to_string(trashed_id) + " 1",
                                                "removed " + std::to_string(deleted_id),
                                                "added " + std::to_string(added_id)));
  EXPECT_EQ(f_.Row(flags)->version, 2);
  EXPECT_EQ(f_.Row(trashed)->state, 2);
  EXPECT_FALSE(f_.Row(deleted));
  EXPECT_FALSE(f_.cache().cache()->Has(thumb));
  EXPECT_EQ(f_.Row(same)->hidden, 0);
}

TEST_F(MediaPullTest, LabelRelationsFollowTheRecordExceptTimeAndEmptyKeywordLabels) {
  LocalLabel(1, "Wien", 5001);
  LocalLabel(1, "Graz", 5002);
  // Label 5099 is unknown here. The first look-up pulls the label stream, misses again, logs a
  // warning and caches -1; the second medium hits that cached miss and logs nothing.
  const api::ID id = f_.Serve(f_.Meta("a.jpg", kTaken, {5001, 5099}));
  const api::ID other = f_.Serve(f_.Meta("b.jpg", kTaken, {5099}));
  PullOk();
  const int64_t medium = f_.Row(id)->id;
  EXPECT_THAT(LabelTexts(medium, 1), ElementsAre("Wien"));
  EXPECT_EQ(f_.Row(other)->id > 0, true);
  // One warning per unknown id and pull, however many media carry it.
  const std::string text = f_.log().Text();
  // The first and the last place of the text are the same only if it does not occur twice.
  EXPECT_EQ(text.find("search label with remote id not found"),
            text.rfind("search label with remote id not found"));

  // Labels this device found stay; the service's list replaces the shared ones.
  const int64_t keyword =
      f_.repo().InsertSearchLabel(f_.ctx(), 1, search::kLabelTypeKeyword, "", 0, false)->id;
  ASSERT_TRUE(f_.repo().InsertSearchLabelMediaRemote(f_.ctx(), keyword, medium));
  ASSERT_TRUE(f_.repo().InsertSearchLabelsForMedium(
      f_.ctx(), medium,
      std::vector<db::MediumLabel>{{0, search::kLabelTypeTime, "2024", 0, true}}));
  // The record's list goes from 5001 and 5099 to 5002. GatherLabels queues Graz for insertion and
  // Wien, which no longer matches anything, for deletion. The keyword label with empty text and
  // the time label are unmatched too, but are kept by their type.
  ChangeMeta(id, f_.Meta("a.jpg", kTaken, {5002}));
  PullOk();
  EXPECT_THAT(LabelTexts(medium, 1), ElementsAre("Graz"));
  EXPECT_THAT(LabelTexts(medium, search::kLabelTypeKeyword), ElementsAre(""));
  EXPECT_THAT(LabelTexts(medium, search::kLabelTypeTime), ElementsAre("2024"));
}

TEST_F(MediaPullTest, APulledRecordNeverTakesAwayALabelFoundHereAndNotSentYet) {
  const int64_t found = LocalLabel(1, "Wien", 5001);
  LocalLabel(1, "Graz", 5002);
  const api::ID id = f_.Serve(f_.Meta("a.jpg", kTaken, {5002}));
  PullOk();
  const int64_t medium = f_.Row(id)->id;
  // Found by an indexer here; the service's record lacks it until the next push.
  ASSERT_TRUE(f_.repo().InsertSearchLabelMedia(f_.ctx(), found, medium));
  // The change raises the version without touching the record's labels, which still list only
  // 5002. Wien is thus unmatched, and stays only because the row holds an edit not pushed yet: the
  // record's labels then join the row's and remove none.
  Change(id, [](api::MediaWithKey& m) { m.media.hidden = true; });
  PullOk();
  EXPECT_THAT(LabelTexts(medium, 1), UnorderedElementsAre("Wien", "Graz"));
}

TEST_F(MediaPullTest, TheSameInstantInAnotherZoneRebuildsTheTimeLabels) {
  const api::ID id = f_.Serve(f_.Meta("a.jpg", kTaken));
  PullOk();
  const int64_t medium = f_.Row(id)->id;
  // The initial pull leaves the medium without time labels, so those found below come from the
  // later pull.
  EXPECT_THAT(LabelTexts(medium, search::kLabelTypeTime), IsEmpty());

  // The instant is the same and only the zone differs, so a comparison of instants alone would see
  // no change. In UTC the medium falls in 2023, and the year label has to follow.
  ChangeMeta(id, f_.Meta("a.jpg", kTaken.UTC()));  // 2023-12-31T23:30:00Z
  PullOk();
  EXPECT_EQ(f_.Row(id)->ts->FormatRFC3339(), "2023-12-31T23:30:00Z");
  EXPECT_THAT(LabelTexts(medium, search::kLabelTypeTime), ::testing::Contains("2023"));
  EXPECT_THAT(LabelTexts(medium, search::kLabelTypeTime),
              ::testing::Not(::testing::Contains("2024")));
}

TEST_F(MediaPullTest, FacesAreInsertedThenUpdatedWithTheirPersons) {
  ASSERT_TRUE(f_.repo().SetFeatureEnabled(f_.ctx(), db::setting::kFaceSyncFlag, true));
  const db::Cluster person{.name = "Anna", .remote_id = "7001"};
  ASSERT_TRUE(f_.repo().InsertClustersBulk(f_.ctx(), {&person, 1}));
  const int64_t anna = f_.repo().FindClusterByRemoteId(f_.ctx(), "7001").value()->id;
  api::MediaMetaData meta = f_.Meta("a.jpg", kTaken);
  // Face 31 names person 7001, who is known here, and excludes 7001 and the unknown 7999; the
  // unknown exclusion is dropped with a warning. Face 32 is in the unknown 7999 and, having no
  // earlier place here to keep, is stored without a person.
  meta.face_embeddings = {{.embedding = std::vector<float>(128, 0.5f),
                           .model = 1,
                           .representation = 1,
                           .top_left_x = 0.25f,
                           .width = 0.5f,
                           .cluster_id = api::ID(7001),
                           .id = 31,
                           .excluded_cluster_ids = {api::ID(7001), api::ID(7999)},
                           .is_core_point = true},
                          {.embedding = std::vector<float>(128, 0.1f),
                           .model = 1,
                           .cluster_id = api::ID(7999),
                           .id = 32}};
  const api::ID id = f_.Serve(meta);
  const auto stats = Pull();
  ASSERT_TRUE(stats) << stats.error().Message();
  EXPECT_EQ(stats->faces_added, 2);
  const auto face = f_.repo().GetFaceEmbeddingById(f_.ctx(), 31).value();
  ASSERT_TRUE(face);
  EXPECT_EQ(face->cluster_id, anna);
  EXPECT_EQ(face->representation, "1920le");
  // 0.25, like the widths 0.5 and 0.75, is exact in binary, so it compares equal after going from
  // float to double.
  EXPECT_DOUBLE_EQ(face->min_x, 0.25);
  EXPECT_FALSE(f_.repo().GetFaceEmbeddingById(f_.ctx(), 32).value()->cluster_id);
  EXPECT_THAT(f_.repo().GetExcludedFaceClusters(f_.ctx(), 31).value(), ElementsAre(anna));
  EXPECT_THAT(f_.log().Text(), HasSubstr("could not find cluster by remote id"));

  // The service lost face 31's core flag: ours stays and goes back.
  meta.face_embeddings[0].is_core_point = false;
  // The width changes so that the face really is rewritten. With the core flag kept and nothing
  // else different, SameFace would hold and no write would show whether the flag survives one.
  meta.face_embeddings[0].width = 0.75f;
  ChangeMeta(id, meta);
  PullOk();
  const auto updated = f_.repo().GetFaceEmbeddingById(f_.ctx(), 31).value();
  EXPECT_DOUBLE_EQ(updated->width, 0.75);
  EXPECT_TRUE(updated->is_core);
  // Only face 31 waits for the push, marked dirty by GatherFaces when it kept the flag. Face 32
  // still names an unknown person and keeps its place.
  EXPECT_THAT(f_.repo().GetPendingFaceEmbeddingsForMedia(f_.ctx(), f_.Row(id)->id).value(),
              ::testing::SizeIs(1));
}

TEST_F(MediaPullTest, ALaterPullPutsFacesInTheRecordsPersonsAndKeepsThoseItCannotName) {
  const auto [anna, ben] = f_.AnnaAndBen();
  api::MediaMetaData meta = f_.Meta("a.jpg", kTaken);
  // Three faces start in Anna, one for each case below: taken out of every person, put in a person
  // unknown here, and moved to a person known here.
  for (const int64_t face : {31, 32, 33}) {
    meta.face_embeddings.push_back({.embedding = std::vector<float>(128, 0.1f * face),
                                    .model = 1,
                                    .cluster_id = api::ID(7001),
                                    .id = face});
  }
  const api::ID id = f_.Serve(meta);
  PullOk();
  // Gives 0 for a face in no person.
  const auto person = [&](int64_t face) {
    return f_.repo().GetFaceEmbeddingById(f_.ctx(), face).value()->cluster_id.value_or(0);
  };
  ASSERT_EQ(person(31), anna);

  // Person 0 is no person; a person this device does not hold (merged or removed since
  // the record was written) leaves the face where it is.
  meta.face_embeddings[0].cluster_id = api::ID(0);
  meta.face_embeddings[1].cluster_id = api::ID(7999);
  meta.face_embeddings[2].cluster_id = api::ID(7002);
  ChangeMeta(id, meta);
  PullOk();
  EXPECT_EQ(person(31), 0);
  EXPECT_EQ(person(32), anna);
  EXPECT_EQ(person(33), ben);

  // A medium trashed, then restored by the other device with a face moved, takes the move.
  Change(id, [](api::MediaWithKey& m) { m.media.default_fields.status = MediaStatus::kTrashed; });
  PullOk();
  // While the medium is trashed its faces are not followed. On the restore, GatherFaces has to
  // judge the row as the page left it, in state 1; the row as read before the write is still in
  // state 2, and the move would be skipped.
  meta.face_embeddings[2].cluster_id = api::ID(7001);
  Change(id, [&](api::MediaWithKey& m) {
    m.media.default_fields.status = MediaStatus::kUploaded;
    m.media.cry_meta = f_.device().SealMetaData(meta, f_.device().MediumKey(m));
  });
  PullOk();
  EXPECT_EQ(f_.Row(id)->state, 1);
  EXPECT_EQ(person(33), anna);
}

// Another device's record written before a merge names the person merged away, whose row
// here is gone however the merge came: its faces go to the person it went into.
TEST(MediaPullMergesTest, AFaceInAPersonMergedAwayGoesToThePersonItWentInto) {
  const base::Context ctx = base::Context::Background();
  const struct {
    // The three ways a merge can come about. In the last one this device never held Anna, so it
    // knows of her only from the record that says which person she went into.
    const char* name;
    bool met;  // this device pulled the person before the merge
    bool here;
  } cases[] = {
      {"merged by the other device", true, false},
      {"merged here and sent", true, true},
      {"made and merged by the other device between two pulls", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SyncFixture f;
    ASSERT_TRUE(f.repo().SetFeatureEnabled(ctx, db::setting::kFaceSyncFlag, true));
    // Anna is 71, Ben 72.
    const auto person = [&](const char* name, int64_t id,
                            std::optional<api::ID> merged_into = std::nullopt) {
      // With `merged_into` set, the record is a deleted person that names its survivor, which is
      // how the other device tells of a merge. Without it, it is an ordinary person.
      api::SearchLabel record =
          f.device().Label(api::testing::PersonMessage(name, false, merged_into), api::ID(id));
      if (merged_into) record.default_fields.status = api::SearchLabelStatus::kDeleted;
      f.fake().With([&](FakeState& s) {
        s.now = s.now.Add(base::seconds(1));
        s.labels.Put(std::move(record), s.now);
      });
    };
    person("Ben", 72);
    if (c.met) person("Anna", 71);
    // The label pull before the merge gives this device its row for Anna, unless the case leaves
    // her out.
    ASSERT_TRUE(f.sync().SyncRemoteSearchLabels(ctx, nullptr));
    if (c.here) {
      const int64_t anna = f.repo().FindClusterByRemoteId(ctx, "71").value()->id;
      const int64_t ben = f.repo().FindClusterByRemoteId(ctx, "72").value()->id;
      ASSERT_TRUE(f.repo().MergeClusters(ctx, ben, anna));
      ASSERT_TRUE(f.sync().SyncLocalSearchLabels(ctx));
    } else {
      person("Anna", 71, api::ID(72));
    }
    ASSERT_TRUE(f.sync().SyncRemoteSearchLabels(ctx, nullptr));
    // No row carries Anna's service id any more, so the face below can reach Ben only through the
    // look-up that follows a merged person to its survivor.
    ASSERT_FALSE(f.repo().FindClusterByRemoteId(ctx, "71").value());

    api::MediaMetaData meta = testing::SyncFixture::Meta("a.jpg", kTaken);
    meta.face_embeddings = {{.embedding = std::vector<float>(128, 0.5f),
                             .model = 1,
                             .cluster_id = api::ID(71),
                             .id = 31}};
    f.Serve(meta);
    ASSERT_TRUE(f.sync().SyncRemoteMediaChanges(ctx, nullptr, nullptr));
    EXPECT_EQ(f.repo().GetFaceEmbeddingById(ctx, 31).value()->cluster_id,
              f.repo().FindClusterByRemoteId(ctx, "72").value()->id);
  }
}

// Here Anna went into Ben, and before the merge reached the service a record of the other
// device put a face in Anna: the face waits in Anna for the merge to stand or give way.
TEST(MediaPullMergesTest, AFaceInAPersonMergedHereWaitsInItForTheMerge) {
  const base::Context ctx = base::Context::Background();
  for (const bool undone : {false, true}) {
    SCOPED_TRACE(undone ? "a later rename of the other device undoes the merge"
                        : "the merge reaches the service");
    testing::SyncFixture f;
    ASSERT_TRUE(f.repo().SetFeatureEnabled(ctx, db::setting::kFaceSyncFlag, true));
    const auto person = [&](const char* name, int64_t id) {
      f.fake().With([&](FakeState& s) {
        s.now = s.now.Add(base::hours(1));
        s.labels.Put(f.device().Label(api::testing::PersonMessage(name), api::ID(id)), s.now);
      });
    };
    person("Anna", 71);
    person("Ben", 72);
    ASSERT_TRUE(f.sync().SyncRemoteSearchLabels(ctx, nullptr));
    const int64_t anna = f.repo().FindClusterByRemoteId(ctx, "71").value()->id;
    const int64_t ben = f.repo().FindClusterByRemoteId(ctx, "72").value()->id;
    // The merge stays on this device: it is not pushed before the media pull, so the service and
    // the other device still know Anna.
    ASSERT_TRUE(f.repo().MergeClusters(ctx, ben, anna));
    api::MediaMetaData meta = testing::SyncFixture::Meta("a.jpg", kTaken);
    meta.face_embeddings = {{.embedding = std::vector<float>(128, 0.5f),
                             .model = 1,
                             .cluster_id = api::ID(71),
                             .id = 31}};
    f.Serve(meta);
    // LocalCluster finds Anna in the state of a person merged here and gives her own id, not
    // Ben's. Putting the face in Ben at once would leave it there even if the merge were undone.
    ASSERT_TRUE(f.sync().SyncRemoteMediaChanges(ctx, nullptr, nullptr));
    if (undone) {
      // Sets the service's clock far ahead, so that the rename is later than the merge whatever
      // time the library's clock gave it.
      f.fake().With([](FakeState& s) { s.now = base::Time::FromCivil(2100, 1, 1, 0, 0, 0, 0, 0); });
      person("Anna B", 71);
      ASSERT_TRUE(f.sync().SyncRemoteSearchLabels(ctx, nullptr));
      ASSERT_EQ(f.repo().FindClusterById(ctx, anna).value()->state, 0);
    } else {
      // Once the push has brought the merge to the service, Anna's row goes and the waiting face
      // goes with her into Ben.
      ASSERT_TRUE(f.sync().SyncLocalSearchLabels(ctx));
      ASSERT_FALSE(f.repo().FindClusterById(ctx, anna).value());
    }
    EXPECT_EQ(f.repo().GetFaceEmbeddingById(ctx, 31).value()->cluster_id, undone ? anna : ben);
  }
}

// The other device moved a face into a person this device has not pulled yet; while the
// pull fetches the label stream for it, the user moves the face here. The move is the
// later change and stays: the page's rows are read and written only after the fetch.
TEST_F(MediaPullTest, AFaceMovedHereWhileThePullFetchesThePersonsItNamesStays) {
  const int64_t ben = f_.AnnaAndBen().ben;
  api::MediaMetaData meta = f_.MetaWithFace("a.jpg", kTaken, 31, api::ID(7001));
  const api::ID id = f_.Serve(meta);
  PullOk();
  // Cleo is put on the service but not pulled, so the record naming her makes the pull fetch the
  // label stream in the middle of its work.
  f_.fake().With([&](FakeState& s) {
    s.labels.Put(f_.device().Label(api::testing::PersonMessage("Cleo"), api::ID(7003)), s.now);
  });
  meta.face_embeddings[0].cluster_id = api::ID(7003);
  ChangeMeta(id, meta);
  // Its first request is the page, the second the label stream.
  f_.fake().With([](FakeState& s) { s.faults.AddAny(s.faults.Count() + 2, Fault{.hold = true}); });
  // Ends the wait below if the pull finishes without being held. The thread sets it before waking
  // the waiter, which then sees it and fails the test instead of hanging.
  std::atomic<bool> done = false;
  std::thread pull([&] {
    PullOk();
    done = true;
    f_.fake().WakeHoldWaiters();
  });
  ASSERT_TRUE(f_.fake().WaitUntilHeld([&] { return done.load(); }));
  // The hour makes the move later than the record's change, so it is the move that has to win.
  f_.library().clock().Advance(base::hours(1));
  ASSERT_TRUE(f_.repo().MoveFaceToActiveCluster(f_.ctx(), 31, ben));
  f_.fake().ReleaseHold();
  pull.join();
  EXPECT_EQ(f_.repo().GetFaceEmbeddingById(f_.ctx(), 31).value()->cluster_id, ben);
  EXPECT_EQ(f_.Row(id)->dirty, 1);
}

// A pull stopped after the page's rows and before their faces comes again with the same
// page; an edit here in between wins over the record the row already took, and the faces
// follow the row's record all the same, not the persons they had before it.
TEST_F(MediaPullTest, FacesAKillLeftBehindFollowTheRowsRecordWhenAnEditHereWins) {
  const int64_t ben = f_.AnnaAndBen().ben;
  api::MediaMetaData meta = f_.MetaWithFace("a.jpg", kTaken, 31, api::ID(7001));
  const api::ID id = f_.Serve(meta);
  PullOk();
  meta.face_embeddings[0].cluster_id = api::ID(7002);
  ChangeMeta(id, meta);
  // Thrown at the write of the faces to stand for a process that dies there: the page's rows are
  // committed, its faces and cursor are not.
  struct Killed {};
  {
    db::testing::GateAt kill(f_.repo(), "UpdateFaceEmbeddings", [] { throw Killed{}; });
    EXPECT_THROW((void)Pull(), Killed);
  }
  f_.library().clock().Advance(base::hours(1));
  ASSERT_TRUE(f_.repo().SetDescription(f_.ctx(), f_.Row(id)->id, "Oma's 80th"));

  // The same page comes again. The row already took the record that puts the face in Ben, and the
  // description edited since makes it win over the page. The faces then follow the row's own
  // record, which names Ben; leaving stored faces alone because the row wins would keep the face
  // in Anna.
  PullOk();
  EXPECT_EQ(f_.repo().GetFaceEmbeddingById(f_.ctx(), 31).value()->cluster_id, ben);
  EXPECT_EQ(f_.Row(id)->dirty, 1);
}

// An edit made here between the pull's read of the page's rows and its write of them,
// later than the other device's change.
TEST_F(MediaPullTest, AnEditLandingBetweenThePullsReadAndItsWriteStaysAndGoesWithThePush) {
  struct Case {
    const char* edit;
    // `make` edits the row here, and `holds` tells whether the edit is present. `holds` takes both
    // the row and the record, because the description is in the record while hidden and state are
    // columns, and it is used once on the local row and once on what was pushed.
    std::function<base::Result<>(db::Repo&, int64_t)> make;
    std::function<bool(const db::Medium&, const api::MediaMetaData&)> holds;
  };
  const Case cases[] = {
      {"description",
       [&](db::Repo& r, int64_t row) { return r.SetDescription(f_.ctx(), row, "Oma's 80th"); },
       [](const db::Medium&, const api::MediaMetaData& m) {
         return m.description == "Oma's 80th";
       }},
      {"hide",
       [&](db::Repo& r, int64_t row) {
         return r.SetMediaHiddenBulk(f_.ctx(), std::vector<int64_t>{row}, true);
       },
       [](const db::Medium& m, const api::MediaMetaData&) { return m.hidden == 1; }},
      {"trash",
       [&](db::Repo& r, int64_t row) {
         return r.BulkUpdateMedia(f_.ctx(), db::BulkMediaColumn::kState, db::kUploadStateTrashed,
                                  std::vector<int64_t>{row});
       },
       [](const db::Medium& m, const api::MediaMetaData&) { return m.state == 2; }},
  };
  for (const Case& c : cases) {
    const api::ID id = f_.Serve(f_.Meta(std::string(c.edit) + ".jpg", kTaken));
    PullOk();
    const int64_t row = f_.Row(id)->id;
    Change(id, [](api::MediaWithKey& m) { m.media.liked = true; });
    // The edit runs once the page's rows are read and just before they are written. The row then
    // no longer matches what was planned, so the write is refused and the page is read and planned
    // again with the edit in view.
    db::testing::GateAt gate(f_.repo(), "WriteRemoteMediaPage", [&] {
      f_.library().clock().Advance(base::hours(1));
      ASSERT_TRUE(c.make(f_.repo(), row)) << c.edit;
    });
    PullOk();
    ASSERT_TRUE(gate.passed()) << c.edit;
    const db::Medium kept = *f_.Row(id);
    const api::MediaWithKey served = *f_.fake().With([&](FakeState& s) {
      return s.media.Get({id.Value(), 0});
    });
    EXPECT_TRUE(c.holds(kept, *kept.GetMetaData().value())) << c.edit;
    // The later change wins whole, on the service's version.
    EXPECT_EQ(std::tie(kept.dirty, kept.liked, kept.version),
              std::tuple(1, 0, served.media.default_fields.version))
        << c.edit;

    ASSERT_TRUE(f_.sync().SyncLocalMediaChanges(f_.ctx(), nullptr)) << c.edit;
    const api::Media pushed = f_.fake().With([&](FakeState& s) {
      return s.media.Get({id.Value(), 0})->media;
    });
    const crypto::Bytes key = f_.device().MediumKey(served);
    // Puts the pushed medium in the form of a row, so that the same check serves for both sides.
    const db::Medium sent{.state = static_cast<int64_t>(pushed.default_fields.status),
                          .liked = pushed.liked ? 1 : 0,
                          .hidden = pushed.hidden ? 1 : 0};
    EXPECT_TRUE(c.holds(sent, f_.device().MetaData(pushed, key))) << c.edit;
    EXPECT_EQ(f_.Row(id)->dirty, 0) << c.edit;
  }
}

// Moved where the pull read it in Anna into Ben, or into Ben and back into Anna, or, read
// in Ben where it was moved here before, into Anna and back: each a later change than the
// record's Cleo, which wins over the move made before.
TEST_F(MediaPullTest, AFaceMovedHereBetweenThePullsReadOfItAndItsWriteStays) {
  const auto [anna, ben] = f_.AnnaAndBen();
  const db::Cluster cleo{.name = "Cleo", .remote_id = "7003"};
  ASSERT_TRUE(f_.repo().InsertClustersBulk(f_.ctx(), {&cleo, 1}));
  struct Case {
    std::optional<int64_t> before;
    std::vector<int64_t> moves;
  };
  // In the last two cases the face ends in the person the pull read it in: Anna to Ben and back,
  // or Ben to Anna and back. Comparing persons would miss those moves, which is why a face to
  // update also carries the mark read with it.
  const Case cases[] = {{{}, {ben}}, {{}, {ben, anna}}, {ben, {anna, ben}}};
  int64_t face = 30;
  for (const Case& c : cases) {
    ++face;
    api::MediaMetaData meta =
        f_.MetaWithFace("m" + std::to_string(face) + ".jpg", kTaken, face, api::ID(7001));
    const api::ID id = f_.Serve(meta);
    PullOk();
    if (c.before) {
      ASSERT_TRUE(f_.repo().MoveFaceToActiveCluster(f_.ctx(), face, *c.before));
      // Brings the service's clock up to the time of the earlier move, and ChangeMeta then adds a
      // second. The record is thus later than that move and wins over it, leaving only the moves
      // made in the gate to be kept.
      const base::Time moved = f_.library().clock().Now();
      f_.fake().With([&](FakeState& s) { s.now = std::max(s.now, moved); });
    }
    meta.face_embeddings[0].cluster_id = api::ID(7003);
    ChangeMeta(id, meta);
    db::testing::GateAt gate(f_.repo(), "UpdateFaceEmbeddings", [&] {
      f_.library().clock().Advance(base::hours(1));
      for (const int64_t person : c.moves) {
        ASSERT_TRUE(f_.repo().MoveFaceToActiveCluster(f_.ctx(), face, person));
      }
    });
    PullOk();
    ASSERT_TRUE(gate.passed()) << face;
    EXPECT_EQ(f_.repo().GetFaceEmbeddingById(f_.ctx(), face).value()->cluster_id, c.moves.back())
        << face;
    EXPECT_EQ(f_.Row(id)->dirty, 1) << face;
  }
}

TEST_F(MediaPullTest, AMediumThatDoesNotOpenIsLoggedCountedAndPassedOver) {
  const api::ID foreign = f_.fake().With([&](FakeState& s) {
    const api::ID id = s.NewId();
    // Sealed for another account, so its key does not open here. The pull counts it as failed and
    // still takes the medium after it.
    s.media.Put(OtherDevice::Stranger().Medium(f_.Meta("x.jpg", kTaken), id), s.now);
    return id;
  });
  const api::ID photo = f_.Serve(f_.Meta("a.jpg", kTaken));
  const auto stats = Pull();
  ASSERT_TRUE(stats) << stats.error().Message();
  EXPECT_EQ(stats->failed, 1);
  EXPECT_EQ(stats->added, 1);
  EXPECT_TRUE(f_.Row(photo));
  EXPECT_THAT(
      f_.log().Text(),
      HasSubstr("level=ERROR msg=\"failed to process remote media item\" id=" + foreign.String()));
}

TEST_F(MediaPullTest, AStoreFailureLeavesNothingOfThePageAndThePageComesAgainWhole) {
  const api::ID changed = f_.Serve(f_.Meta("a.jpg", kTaken));
  const api::ID deleted = f_.Serve(f_.Meta("b.jpg", kTaken));
  PullOk();  // the next pulls are later ones
  const int64_t changed_id = f_.Row(changed)->id, deleted_id = f_.Row(deleted)->id;
  Change(changed, [](api::MediaWithKey& m) { m.media.liked = true; });
  Change(deleted,
         [](api::MediaWithKey& m) { m.media.default_fields.status = MediaStatus::kDeleted; });
  const api::ID refused = f_.Serve(f_.Meta("c.jpg", kTaken));
  const std::string cursor = f_.repo().GetUpdateMediaCursor(f_.ctx());
  // Refuses just the insert of the new medium, while the update and the deletion of the same page
  // would succeed. Both have to be undone with it, or the next pull would find them done and not
  // report them.
  f_.library().Exec(
      "CREATE TRIGGER full_disk BEFORE INSERT ON media WHEN NEW.file_name = 'c.jpg'"
      " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  const auto stats = Pull();
  ASSERT_FALSE(stats);
  EXPECT_THAT(stats.error().Message(), HasSubstr("database or disk is full"));
  EXPECT_EQ(f_.Row(changed)->liked, 0);
  EXPECT_TRUE(f_.Row(deleted));
  EXPECT_EQ(f_.repo().GetUpdateMediaCursor(f_.ctx()), cursor);
  // The observer hears of a page only after its commit, so a page rolled back tells nothing.
  EXPECT_THAT(f_.observer().events, IsEmpty());

  // Every change of the page is told when the page is written.
  f_.library().Exec("DROP TRIGGER full_disk");
  PullOk();
  EXPECT_EQ(f_.Row(changed)->liked, 1);
  EXPECT_FALSE(f_.Row(deleted));
  ASSERT_TRUE(f_.Row(refused));
  EXPECT_THAT(f_.observer().events, ElementsAre("liked " + std::to_string(changed_id) + " 1",
                                                "removed " + std::to_string(deleted_id),
                                                "added " + std::to_string(f_.Row(refused)->id)));
}

TEST_F(MediaPullTest, AMediumThatDoesNotReadEndsThePullInsteadOfPassingForNew) {
  const api::ID deleted = f_.Serve(f_.Meta("a.jpg", kTaken));
  PullOk();
  const int64_t id = f_.Row(deleted)->id;
  Change(deleted,
         [](api::MediaWithKey& m) { m.media.default_fields.status = MediaStatus::kDeleted; });
  const std::string cursor = f_.repo().GetUpdateMediaCursor(f_.ctx());
  // SQLite keeps text that is no number even in an integer column, so the row is still there but
  // cannot be read as a medium.
  f_.library().Exec("UPDATE media SET error_count = 'damaged' WHERE id = " + std::to_string(id));
  // Taking the unreadable row for a missing one would make the deletion look done. The cursor
  // would move past it and the row would stay for good.
  ASSERT_FALSE(Pull());
  EXPECT_EQ(f_.repo().GetUpdateMediaCursor(f_.ctx()), cursor);

  // Once it reads again, the deletion the service made comes with the same page.
  f_.library().Exec("UPDATE media SET error_count = 0");
  PullOk();
  EXPECT_FALSE(f_.repo().FindMediaById(f_.ctx(), id));
  EXPECT_THAT(f_.observer().events, ElementsAre("removed " + std::to_string(id)));
}

TEST_F(MediaPullTest, AFailedPageKeepsThePagesBefore) {
  f_.Serve(f_.Meta("a.jpg", kTaken));
  const api::ID second = f_.Serve(f_.Meta("b.jpg", kTaken));
  f_.fake().With([](FakeState& s) {
    // With one medium a page, the second request is the second page, and only that one fails.
    s.page_cap = 1;
    s.faults.Add("GET", "/api/v1/sync/media", 2, {.status = 500});
  });
  ASSERT_FALSE(Pull());
  const std::string cursor = f_.repo().GetUpdateMediaCursor(f_.ctx());
  EXPECT_FALSE(cursor.empty());
  EXPECT_FALSE(f_.Row(second));
  // Leaves only the next pull's requests, so that the first of them shows which cursor it starts
  // from: the one stored with the first page.
  f_.ClearRequests();
  PullOk();
  EXPECT_TRUE(f_.Row(second));
  EXPECT_EQ(f_.Requests()[0], "GET /api/v1/sync/media?cursor=" + cursor +
                                  "&sortField=updatedAt&sortDirection=asc&count=2000");
}

// The next page is fetched while a page is stored. A store that fails ends the pull at
// once, with the next page still held on the wire (its request would wait for the whole
// time-out of the client, far longer than the test waits), and nothing of that page is
// applied; the next pull takes both pages again, in order.
TEST(MediaPullAheadTest, AFailedStoreDropsThePageFetchedAheadWithoutWaitingForIt) {
  testing::SyncFixture f(std::chrono::minutes(10));
  const api::ID first = f.Serve(f.Meta("a.jpg", kTaken));
  const api::ID second = f.Serve(f.Meta("b.jpg", kTaken));
  f.fake().With([](FakeState& s) {
    s.page_cap = 1;
    s.faults.Add("GET", "/api/v1/sync/media", 2, {.hold = true});
  });
  // The cursor's row may be inserted or updated, so both are refused. The page's media can still
  // be written, and the failure comes when the cursor is stored.
  for (const char* event : {"INSERT", "UPDATE"}) {
    f.library().Exec(std::string("CREATE TRIGGER full_disk_") + event + " BEFORE " + event +
                     " ON settings WHEN NEW.key = 'remoteMediaCursor'"
                     " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  }
  // The first page's store goes on once the second page's request is on the wire.
  const MediaPullProgress held = [&](int64_t, int64_t, int64_t) {
    // The condition is never true, so the wait ends with the held request alone.
    f.fake().WaitUntilHeld([] { return false; });
  };
  auto pulled = std::async(std::launch::async, [&] {
    return f.sync().SyncRemoteMediaChanges(f.ctx(), &f.observer(), held);
  });
  // Two minutes is well under the client's ten, so a pull that waited for its held request would
  // not be ready by then.
  const bool ended = pulled.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
  // Released before the check: the future of std::async waits for its task when destroyed, so a
  // failing ASSERT would otherwise sit out the held request.
  f.fake().ReleaseHold();
  ASSERT_TRUE(ended) << "the failed pull waited for the page fetched ahead";
  const auto stats = pulled.get();
  ASSERT_FALSE(stats);
  EXPECT_THAT(stats.error().Message(), HasSubstr("database or disk is full"));
  EXPECT_FALSE(f.Row(second));
  // The cursor is still empty, so the next pull starts from the first page again.
  EXPECT_EQ(f.repo().GetUpdateMediaCursor(f.ctx()), "");

  f.library().Exec("DROP TRIGGER full_disk_INSERT");
  f.library().Exec("DROP TRIGGER full_disk_UPDATE");
  const auto again = f.sync().SyncRemoteMediaChanges(f.ctx(), &f.observer(), nullptr);
  ASSERT_TRUE(again) << again.error().Message();
  ASSERT_TRUE(f.Row(first) && f.Row(second));
  EXPECT_LT(f.Row(first)->id, f.Row(second)->id);
}

}  // namespace
}  // namespace brendolax::sync
