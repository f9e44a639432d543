/*
 * Runs the label push of a sync fixture against its fake service and checks both ends: the
 * requests that went out, and the rows, ids and log lines left here. A test seeds labels, persons,
 * media or faces through the repo or plain SQL, may place a fault on the service, and then pushes.
 * Sealed entries are opened with the account's label key, so the checks read their content.
 * Persons take part once face sync is on, which has to be set before the push. A test that reads
 * the requests of a later push first clears the recorded ones or indexes past them.
 */
#include "core/sync/label_push.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/api/metadata_codec.h"
#include "core/crypto/base64.h"
#include "core/crypto/seal.h"
#include "core/db/repo/setting_keys.h"
#include "core/db/repo/testing/gate_at.h"
#include "core/sync/search_label_record.h"
#include "core/sync/testing/sync_fixture.h"

namespace brendolax::sync {
namespace {

using api::testing::FakeState;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Json = nlohmann::json;

// Creations (POST) and updates (PATCH) share this path, so the method tells them apart, both in
// the recorded requests and in the faults.
constexpr std::string_view kLabels = "/api/v1/search-label";

class LabelPushTest : public ::testing::Test {
 protected:
  // Has to run before the push in a test that expects persons to be sent; without the flag they
  // stay here.
  void FaceSync() {
    ASSERT_TRUE(f_.repo().SetFeatureEnabled(f_.ctx(), db::setting::kFaceSyncFlag, true));
  }
  // `n` new labels of type 1, "l0" to "l<n-1>", written straight into the library.
  void NewLabels(int n) {
    // The recursion starts at 0 and stops once i reaches n - 1: for n = 3 it yields 0, 1 and 2.
    // The 0 comes out whatever n is, so n has to be at least 1. Being dirty and without a service
    // id makes the rows creations.
    f_.library().Exec(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 "
        "FROM n WHERE i < " +
        std::to_string(n - 1) +
        ") INSERT INTO search_label(language, label_type, text, "
        "autocomplete_order, dirty)"
        " SELECT 1, 1, 'l' || i, 0, 1 FROM n");
  }
  // Looks in language 1, the one the inserts here use. The result is dereferenced unchecked, so
  // the label must still be stored; a label marked for deletion is found until its deletion has
  // been pushed.
  db::SearchLabel Label(const std::string &text, int64_t type = 1) {
    return *f_.repo().FindSearchLabelExactMatch(f_.ctx(), 1, type, text);
  }
  // The first dereference takes the result, the second the row in it, so the person must exist.
  // Tests that expect a removed person ask the repo directly.
  db::Cluster PersonRow(int64_t id) { return **f_.repo().FindClusterById(f_.ctx(), id); }
  // The text is put right after FROM, so it starts with a table name and may go on with a WHERE
  // clause.
  int64_t Count(const std::string &where) {
    return f_.library().Count("SELECT COUNT(*) FROM " + where);
  }
  // Keeps the order in which the requests came. Requests that a fault answered with an error are
  // included, so a refused request takes up an index too.
  std::vector<Json> Bodies(std::string_view method) {
    std::vector<Json> bodies;
    for (const auto &r : f_.fake().service().Requests()) {
      if (r.method == method && r.path == kLabels) bodies.push_back(Json::parse(r.body));
    }
    return bodies;
  }
  // A body is a JSON array with one element per record, so its size is the size of the batch.
  std::vector<size_t> Sizes(std::string_view method) {
    std::vector<size_t> sizes;
    for (const Json &body : Bodies(method)) sizes.push_back(body.size());
    return sizes;
  }
  // The record an entry of a request carries, opened.
  std::variant<search::SearchLabel, Person> Record(const Json &entry) {
    // Undoes the sealing step by step: Base64 to bytes, bytes opened with the label key, and the
    // plain record decoded into a label or a person, whichever it holds.
    const crypto::Bytes sealed = crypto::Base64Decode(entry["cryLabel"].get<std::string>()).value();
    return Decode(crypto::Decrypt(sealed, f_.account().label_key).value()).value();
  }
  base::Result<> Push() { return f_.sync().SyncLocalSearchLabels(f_.ctx()); }

  testing::SyncFixture f_;
};

TEST_F(LabelPushTest, NewLabelsGoInBatchesAndEachBatchGivesIdsToItsOwnLabels) {
  // 2500 labels make batches of 1000, 1000 and 500. The second one fails, so the first keeps its
  // ids and the third is not sent.
  NewLabels(2500);
  f_.library().Exec(
      "INSERT INTO search_label(language, label_type, text, "
      "autocomplete_order, dirty)"
      " VALUES (1, 0, '2024', 0, 1)");  // a time label stays here
  f_.fake().With(
      [](FakeState &s) { s.faults.Add("POST", std::string(kLabels), 2, {.status = 500}); });
  EXPECT_FALSE(Push());
  EXPECT_THAT(Sizes("POST"), ElementsAre(1000u, 1000u));
  // Settled means both an id and a clean row. The first batch, l0 to l999, has that although the
  // push as a whole failed.
  EXPECT_EQ(Count("search_label WHERE remote_id IS NOT NULL AND dirty = 0"), 1000);
  EXPECT_TRUE(Label("l999").remote_id);
  EXPECT_FALSE(Label("l1000").remote_id);

  f_.ClearRequests();
  ASSERT_TRUE(Push());
  // The 1500 labels left over go as 1000 and 500; the settled ones are not created again.
  EXPECT_THAT(Sizes("POST"), ElementsAre(1000u, 500u));
  // The one row still without an id is the time label.
  EXPECT_EQ(Count("search_label WHERE remote_id IS NULL"), 1);
  EXPECT_FALSE(Label("2024", 0).remote_id);
  // Each label has the id of the record its entry created.
  const db::SearchLabel l1700 = Label("l1700");
  // Looks the record up on the service under the id the row took and opens it. An id given to the
  // wrong row would pass the counts above, but here it would show another label's text.
  const api::SearchLabel served = f_.fake().With([&](FakeState &s) {
    return *s.labels.Get({std::stoll(*l1700.remote_id), 0});
  });
  const auto opened = DecryptSearchLabelFromApi(served, f_.account().label_key).value();
  EXPECT_EQ(std::get<search::SearchLabel>(opened.content).value, "l1700");
}

// A label deleted before its creation went is never created; one deleted while its
// creation was on the wire, which took effect after the deletion and whose answer was
// lost, is deleted on the service once the pull finds it by its text.
TEST_F(LabelPushTest, ALabelDeletedHereBeforeItsCreationWasAnsweredEndsDeletedThere) {
  NewLabels(2);
  // Both are marked for deletion first; l1 is then set back by SQL, so that the push creates it
  // while l0 stays deleted.
  ASSERT_TRUE(f_.repo().MarkSearchLabelForDeletion(f_.ctx(), Label("l0").id));
  ASSERT_TRUE(f_.repo().MarkSearchLabelForDeletion(f_.ctx(), Label("l1").id));
  f_.fake().With([](FakeState &s) {
    s.faults.Add("POST", std::string(kLabels), 1, {.drop_connection = true, .applied = true});
  });
  // As if l1's deletion came while its creation was on the wire: later than the record
  // the creation made.
  f_.library().Exec("UPDATE search_label SET state = 0 WHERE text = 'l1'");
  // The service made the record but its answer was lost, so the push fails and l1 has no service
  // id here.
  EXPECT_FALSE(f_.sync().SyncLocalSearchLabels(f_.ctx()));
  // The one entry is l1's; l0 was deleted before the push and is left out.
  ASSERT_EQ(Bodies("POST").at(0).size(), 1u);
  // The library's clock is moved by hand, so the deletion that follows is stamped a minute after
  // the creation.
  f_.library().clock().Advance(base::minutes(1));
  ASSERT_TRUE(f_.repo().MarkSearchLabelForDeletion(f_.ctx(), Label("l1").id));
  // The pull has to come before the push: it finds l1 by its text and gives the row the service id
  // that the deletion needs.
  ASSERT_TRUE(f_.sync().SyncRemoteSearchLabels(f_.ctx(), nullptr));
  ASSERT_TRUE(Push());
  const std::vector<api::SearchLabel> served =
      f_.fake().With([](FakeState &s) { return s.labels.All(); });
  // One record in total shows that l0 was not created and that l1 was not created twice.
  ASSERT_EQ(served.size(), 1u);
  EXPECT_EQ(served[0].default_fields.status, api::SearchLabelStatus::kDeleted);
  EXPECT_EQ(Count("search_label WHERE text IN ('l0', 'l1')"), 0);
}

TEST_F(LabelPushTest, ALabelWhoseRecordCannotBeSealedStaysHereWithoutHoldingBackTheOthers) {
  // Stored by an older version that took keywords as the file had them.
  f_.library().Exec(
      "INSERT INTO search_label(language, label_type, text, autocomplete_order, dirty)"
      " VALUES (1, 6, CAST(x'4bf66c6e' AS TEXT), 0, 1), (1, 6, 'Wien', 0, 1)");
  // The push succeeds although one label could not be sealed: such a label is logged and skipped,
  // not treated as a failure.
  ASSERT_TRUE(Push());
  EXPECT_THAT(Sizes("POST"), ElementsAre(1u));
  EXPECT_TRUE(Label("Wien", 6).remote_id);
  // The skipped label keeps its dirty mark and has no id, so it is still pending.
  EXPECT_EQ(Count("search_label WHERE remote_id IS NULL AND dirty = 1"), 1);
  EXPECT_THAT(f_.log().Text(), HasSubstr("could not encrypt search label"));
}

TEST_F(LabelPushTest, PersonsFollowTheLabelsAndAreSentOnceMoreBeforeTheyTurnClean) {
  FaceSync();
  // 999 labels leave one place in the first batch of 1000. Ann takes it as entry 999, and Ben and
  // Cem make up the second batch.
  NewLabels(999);
  const db::Cluster ann = f_.repo().InsertCluster(f_.ctx(), "Ann").value();
  const db::Cluster ben = f_.repo().InsertCluster(f_.ctx(), "Ben").value();
  const db::Cluster cem = f_.repo().InsertCluster(f_.ctx(), "Cem").value();
  const db::Cluster merged = f_.repo().InsertCluster(f_.ctx(), "Merged").value();
  // Hidden before the first push, so the creation record itself has to carry the flag.
  ASSERT_TRUE(f_.repo().SetHideCluster(f_.ctx(), ben.id, true, true));
  // A new person that already names a merge target, as a merge on another device may leave it.
  f_.library().Exec("UPDATE clusters SET merged_with = " + std::to_string(ann.id) +
                    " WHERE id = " + std::to_string(merged.id));
  ASSERT_TRUE(Push());

  EXPECT_THAT(Sizes("POST"), ElementsAre(1000u, 2u));
  // The three persons are still dirty after their creation and go out once more as updates, which
  // turns them clean. The 999 labels were settled by the creation and are not among them.
  EXPECT_THAT(Sizes("PATCH"), ElementsAre(3u));
  EXPECT_TRUE(Label("l998").remote_id);
  for (const db::Cluster &c : {ann, ben, cem}) {
    EXPECT_TRUE(PersonRow(c.id).remote_id) << c.name;
    EXPECT_EQ(Count("clusters WHERE dirty = 1 AND id = " + std::to_string(c.id)), 0) << c.name;
  }
  // Index 999 is the last entry of the first batch, the first one after the labels l0 to l998.
  const Person sent = std::get<Person>(Record(Bodies("POST").at(0).at(999)));
  EXPECT_EQ(sent.name, "Ann");
  EXPECT_EQ(std::get<Person>(Record(Bodies("POST").at(1).at(0))).hidden, true);
  // The merged person never reached the service.
  EXPECT_FALSE(f_.repo().FindClusterById(f_.ctx(), merged.id).value());
  EXPECT_THAT(f_.log().Text(), HasSubstr("removing merged, unsynced person"));
}

TEST_F(LabelPushTest, ACreationAnswerThatIsNotOneForOneFailsItsBatch) {
  // How many records the creation answer lacks, or has too many, compared with the entries sent.
  struct Case {
    size_t shortfall;
    size_t surplus;
  };
  // Each case gets a fixture of its own instead of the shared one, so rows and requests of the
  // first case do not count in the second.
  for (const Case c : {Case{1, 0}, Case{0, 1}}) {
    testing::SyncFixture f;
    // 1200 labels would need a second batch of 200. A push that went on after the bad answer would
    // show up as a second request.
    f.library().Exec(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 "
        "FROM n WHERE i < 1199)"
        " INSERT INTO search_label(language, label_type, text, "
        "autocomplete_order, dirty)"
        " SELECT 1, 1, 'l' || i, 0, 1 FROM n");
    f.fake().With([&](FakeState &s) {
      s.label_answer_shortfall = c.shortfall;
      s.label_answer_surplus = c.surplus;
    });
    const auto pushed = f.sync().SyncLocalSearchLabels(f.ctx());
    ASSERT_FALSE(pushed) << c.shortfall;
    EXPECT_THAT(pushed.error().Message(), HasSubstr("search labels for a batch of 1000"));
    // No row takes an id matched by guesswork, and the next batch is not sent.
    EXPECT_EQ(f.library().Count("SELECT COUNT(*) FROM search_label WHERE remote_id IS NOT NULL"),
              0);
    EXPECT_EQ(f.Requests().size(), 1u);
  }
}

TEST_F(LabelPushTest, ChangedLabelsKeepTheirVisibilityAndDeletedOnesGoOnceAccepted) {
  NewLabels(3);
  // Gives the three labels their service ids, so what changes from here on is sent as an update
  // and not as a creation.
  ASSERT_TRUE(Push());
  db::SearchLabel shown = Label("l0");
  shown.visible = true;
  shown.autocomplete_order = 7;
  ASSERT_TRUE(f_.repo().UpdateSearchLabel(f_.ctx(), shown));
  ASSERT_TRUE(f_.repo().MarkSearchLabelForDeletion(f_.ctx(), Label("l1").id));
  // Kept now because the row is gone after the accepted push and could not be looked up by its
  // text.
  const int64_t deleted = Label("l1").id;
  f_.ClearRequests();
  f_.fake().With(
      [](FakeState &s) { s.faults.Add("PATCH", std::string(kLabels), 1, {.status = 500}); });
  EXPECT_FALSE(Push());
  // The refused request settles nothing: the changed label stays dirty and the deleted one keeps
  // its row, so the next push sends both again.
  EXPECT_EQ(Label("l0").dirty, 1);
  EXPECT_EQ(Count("search_label WHERE id = " + std::to_string(deleted)), 1);

  ASSERT_TRUE(Push());
  // Index 0 is the refused request, which is still recorded; index 1 is the repeated one.
  const Json entries = Bodies("PATCH").at(1);
  // The change and the deletion share a request, and l2, which nobody touched, is not in it.
  ASSERT_EQ(entries.size(), 2u);
  const auto changed = std::get<search::SearchLabel>(Record(entries[0]));
  EXPECT_TRUE(changed.visible);
  EXPECT_EQ(changed.auto_complete_order, 7);
  // An entry that deletes nothing leaves the key out rather than sending false.
  EXPECT_FALSE(entries[0].contains("delete"));
  EXPECT_EQ(entries[1]["delete"], true);
  EXPECT_EQ(Label("l0").dirty, 0);
  EXPECT_EQ(Count("search_label WHERE id = " + std::to_string(deleted)), 0);
}

TEST_F(LabelPushTest, AMergedPersonNamesItsSurvivorAndWaitsForOneWithoutServiceId) {
  FaceSync();
  const db::Cluster ann = f_.repo().InsertCluster(f_.ctx(), "Ann").value();
  const db::Cluster also_ann = f_.repo().InsertCluster(f_.ctx(), "Ann 2").value();
  const db::Cluster ben = f_.repo().InsertCluster(f_.ctx(), "Ben").value();
  // Gives the person a thumbnail before the merge, so that the check for none in the sent record
  // has something to rule out.
  ASSERT_TRUE(f_.repo().SetFaceClusterThumbnail(f_.ctx(), 77, also_ann.id, true));
  ASSERT_TRUE(Push());
  ASSERT_TRUE(f_.repo().MergeClusters(f_.ctx(), ann.id, also_ann.id));
  // Read before the next push, which removes the merged person's row once the service has accepted
  // it.
  const std::string merged_id = *PersonRow(also_ann.id).remote_id;
  // Ben was merged into a person this device deleted before it ever reached the service.
  const db::Cluster gone = f_.repo().InsertCluster(f_.ctx(), "Gone").value();
  // Marked as deleted while without a service id, so the push does not create this person and
  // Ben's survivor stays without an id.
  f_.library().Exec("UPDATE clusters SET state = 1 WHERE id = " + std::to_string(gone.id));
  f_.library().Exec("UPDATE clusters SET state = 2, dirty = 1, merged_with = " +
                    std::to_string(gone.id) + " WHERE id = " + std::to_string(ben.id));
  f_.ClearRequests();

  // Succeeds although Ben cannot be sent: waiting for a survivor is logged and is not an error.
  ASSERT_TRUE(Push());
  const Json entries = Bodies("PATCH").at(0);
  // The single entry belongs to the merged person; Ben is held back.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["id"], merged_id);
  EXPECT_EQ(entries[0]["delete"], true);
  const Person sent = std::get<Person>(Record(entries[0]));
  // The record takes the survivor's name, not the merged person's own "Ann 2".
  EXPECT_EQ(sent.name, "Ann");
  EXPECT_EQ(sent.merged_with, api::ID::FromString(*PersonRow(ann.id).remote_id).value());
  EXPECT_EQ(sent.thumbnail_id, std::nullopt);
  EXPECT_FALSE(f_.repo().FindClusterById(f_.ctx(), also_ann.id).value());
  // Ben stays as he is until his survivor can be named.
  EXPECT_EQ(Count("clusters WHERE dirty = 1 AND state = 2 AND id = " + std::to_string(ben.id)), 1);
  EXPECT_THAT(f_.log().Text(), HasSubstr("merged person waits for its survivor"));
}

TEST_F(LabelPushTest, WithoutFaceSyncOnlyLabelsGo) {
  NewLabels(1);
  // Face sync is left off here, so Ann stays without a service id while the label goes out.
  const db::Cluster ann = f_.repo().InsertCluster(f_.ctx(), "Ann").value();
  ASSERT_TRUE(Push());
  EXPECT_THAT(Sizes("POST"), ElementsAre(1u));
  EXPECT_FALSE(PersonRow(ann.id).remote_id);
}

TEST_F(LabelPushTest, LabelIdsAndFacesGoIntoTheMediasMetadata) {
  FaceSync();
  const api::ID served = f_.Serve(f_.Meta("a.jpg", base::Time::FromUnix(1'700'000'000)));
  // The pull stores the served medium together with its metadata record, which the label ids and
  // faces are later written into.
  ASSERT_TRUE(f_.sync().SyncRemoteMediaChanges(f_.ctx(), nullptr, nullptr));
  const db::Medium medium = *f_.Row(served);
  // Inserted directly and without a record, so there is nowhere to write its labels and faces.
  const int64_t bare =
      f_.library().library().Insert(db::Medium{.state = 1, .file_name = "bare.jpg"});
  NewLabels(1);
  const db::Cluster ann = f_.repo().InsertCluster(f_.ctx(), "Ann").value();
  ASSERT_TRUE(Push());  // the label and Ann reach the service, Ben and Late come afterwards
  const db::Cluster ben = f_.repo().InsertCluster(f_.ctx(), "Ben").value();
  const db::Cluster late = f_.repo().InsertCluster(f_.ctx(), "Late").value();
  for (int64_t m : {medium.id, bare}) {
    ASSERT_TRUE(f_.repo().InsertSearchLabelMedia(f_.ctx(), Label("l0").id, m));
  }
  // Face 11 belongs to a person the service knows, face 12 to one it does not know yet, and face
  // 13 lies on the medium without a record.
  const std::vector<db::FaceEmbedding> faces = {
      {.id = 11,
       .media_id = medium.id,
       .embedding = std::vector<float>(128, 0.5f),
       .model = 1,
       .min_x = 0.1,
       .min_y = 0.2,
       .width = 0.3,
       .height = 0.4,
       .representation = "1920le",
       .cluster_id = ann.id,
       .is_core = true},
      {.id = 12,
       .media_id = medium.id,
       .embedding = std::vector<float>(128, 0.25f),
       .model = 1,
       .representation = "orig",
       .cluster_id = late.id},
      {.id = 13, .media_id = bare, .embedding = std::vector<float>(128, 0.25f), .model = 1}};
  ASSERT_TRUE(f_.repo().InsertFaceEmbeddingsBulk(f_.ctx(), faces, true));
  // Face 12 excludes one person with a service id and one without, to show how both go into the
  // record.
  ASSERT_TRUE(f_.repo().ExcludeFaceFromCluster(f_.ctx(), 12, ann.id));
  ASSERT_TRUE(f_.repo().ExcludeFaceFromCluster(f_.ctx(), 12, ben.id));

  ASSERT_TRUE(f_.sync().AddLocallyChangedSearchLabelsToMedia(f_.ctx()));
  ASSERT_TRUE(f_.sync().AddFaceEmbeddingsToMedia(f_.ctx()));
  const db::Medium written = *f_.repo().FindMediaById(f_.ctx(), medium.id);
  // The dirty mark is what makes the media push send the changed record.
  EXPECT_EQ(written.dirty, 1);
  const api::MediaMetaData meta = api::Codec().Decode(*written.meta_data).value();
  const api::ID label_id = api::ID::FromString(*Label("l0").remote_id).value();
  EXPECT_THAT(meta.search_labels, ElementsAre(label_id));
  ASSERT_EQ(meta.face_embeddings.size(), 2u);
  const api::FaceEmbedding &first = meta.face_embeddings[0];
  EXPECT_EQ(first.id, 11);
  // The record holds a number for the representation: "1920le" becomes 1 and, for the second face,
  // "orig" becomes 0.
  EXPECT_EQ(first.representation, 1);
  EXPECT_EQ(first.cluster_id, api::ID::FromString(*PersonRow(ann.id).remote_id).value());
  EXPECT_FLOAT_EQ(first.top_left_y, 0.2f);
  EXPECT_TRUE(first.is_core_point);
  const api::FaceEmbedding &second = meta.face_embeddings[1];
  EXPECT_EQ(second.representation, 0);
  EXPECT_EQ(second.cluster_id, api::ID(0));  // Late has no service id yet
  // An excluded person without a service id is kept as id 0 and not dropped, so the list still has
  // two entries.
  EXPECT_THAT(second.excluded_cluster_ids,
              ElementsAre(api::ID::FromString(*PersonRow(ann.id).remote_id).value(), api::ID(0)));
  // Both faces of the medium with a record are settled; the other one stays pending until its
  // medium has a record.
  EXPECT_EQ(Count("face_embeddings WHERE dirty = 1"), 1);  // the bare medium's
  EXPECT_THAT(f_.log().Text(), HasSubstr("addLocallyChangedSearchLabelsToMedia "
                                         "no media metadata found for media"));
  EXPECT_THAT(f_.log().Text(),
              HasSubstr("addFaceEmbeddingsToMedia no media metadata found for media"));
}

// A face moved between the push's read of the pending faces and its write into the
// record: the record carries the move, not the face as read, and nothing stays pending
// that the record lacks (the pull would put such a face back once the medium is sent).
TEST_F(LabelPushTest, AFaceMovedWhileItsMediumsFacesAreWrittenGoesIntoTheRecordAsMoved) {
  FaceSync();
  const api::ID served = f_.Serve(f_.Meta("a.jpg", base::Time::FromUnix(1'700'000'000)));
  ASSERT_TRUE(f_.sync().SyncRemoteMediaChanges(f_.ctx(), nullptr, nullptr));
  const int64_t medium = f_.Row(served)->id;
  const db::Cluster ann = f_.repo().InsertCluster(f_.ctx(), "Ann").value();
  const db::Cluster ben = f_.repo().InsertCluster(f_.ctx(), "Ben").value();
  // Gives both persons their service ids first. Without them both would be written as id 0, and
  // the record could not show which person the face belongs to.
  ASSERT_TRUE(Push());
  const std::vector<db::FaceEmbedding> faces = {{.id = 11,
                                                 .media_id = medium,
                                                 .embedding = std::vector<float>(128, 0.5f),
                                                 .model = 1,
                                                 .representation = "orig",
                                                 .cluster_id = ann.id}};
  ASSERT_TRUE(f_.repo().InsertFaceEmbeddingsBulk(f_.ctx(), faces, true));
  // The move runs when the push reaches this write, after it has read the face as Ann's.
  db::testing::GateAt gate(f_.repo(), "SetFaceEmbeddingMetadata", [&] {
    ASSERT_TRUE(f_.repo().MoveFaceToActiveCluster(f_.ctx(), 11, ben.id));
  });

  // The write finds the face changed, so the faces are read and written again; one such repeat is
  // within the allowed attempts.
  ASSERT_TRUE(f_.sync().AddFaceEmbeddingsToMedia(f_.ctx()));
  EXPECT_TRUE(gate.passed());
  const db::Medium written = *f_.repo().FindMediaById(f_.ctx(), medium);
  const api::MediaMetaData meta = api::Codec().Decode(*written.meta_data).value();
  ASSERT_EQ(meta.face_embeddings.size(), 1u);
  EXPECT_EQ(meta.face_embeddings[0].cluster_id,
            api::ID::FromString(*PersonRow(ben.id).remote_id).value());
  // The move left the face pending again, and the repeated write settled it together with the
  // record that names Ben.
  EXPECT_EQ(Count("face_embeddings WHERE dirty = 1"), 0);
}

}  // namespace
}  // namespace brendolax::sync
