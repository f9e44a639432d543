/*
 * Exercises the push of local media edits end to end: media are put on a fake service, pulled into
 * a local library, edited through the repository and pushed, and then both the stored row and the
 * service's record are checked. A conflict is staged by rewriting the service's record behind the
 * library's back, and a failure by attaching a fault to a numbered request on the push path. The
 * fixture's clock moves only when a test advances it, and the conflict tests depend on that, since
 * the update times decide the winner. The order pull, edit, change elsewhere, push matters: the
 * row must still carry the old version when it is sent.
 */
#include "core/sync/media_push.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/api/metadata_codec.h"
#include "core/base/format.h"
#include "core/crypto/base64.h"
#include "core/crypto/seal.h"
#include "core/db/repo/setting_keys.h"
#include "core/sync/testing/sync_fixture.h"

namespace brendolax::sync {
namespace {

using api::MediaStatus;
using api::testing::FakeState;
using api::testing::Fault;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Json = nlohmann::json;

// 1704065400 is 23:30 UTC on 31 December 2023, and the offset of 3600 seconds carries it into the
// next day and year. A lost or converted offset therefore shows up in the formatted time.
const base::Time kCaptured =
    base::Time::FromUnix(1'704'065'400, 0, 3600);  // 2024-01-01T00:30+01:00
constexpr std::string_view kPush = "/api/v1/media/push";

class MediaPushTest : public ::testing::Test {
 protected:
  // The timeout has to be handed over at construction because the fixture is built with it. The
  // fault tests pass a short one so that a late answer fails quickly.
  explicit MediaPushTest(base::Duration client_timeout = api::RestClient::kDefaultTimeout)
      : f_(client_timeout) {}

  // Media another device uploaded, pulled into the library: their local ids.
  std::vector<int64_t> Synced(int n) {
    // The remote ids are collected in serving order and translated in the same order, so the first
    // local id belongs to "m0", the second to "m1" and so on.
    std::vector<api::ID> ids;
    for (int i = 0; i < n; ++i)
      ids.push_back(f_.Serve(f_.Meta("m" + std::to_string(i), kCaptured)));
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value and
    // so need a void function.
    EXPECT_TRUE(f_.sync().SyncRemoteMediaChanges(f_.ctx(), nullptr, nullptr));
    // The requests of the pull are dropped here, so that a test that compares the whole request
    // list sees only what came after the set-up.
    f_.ClearRequests();
    std::vector<int64_t> local;
    for (api::ID id : ids) local.push_back(f_.Row(id)->id);
    return local;
  }
  // Returns void so that ASSERT_TRUE can be used. A failure leaves only this helper, and the
  // calling test runs on.
  void Like(int64_t id, bool liked = true) {
    const int64_t ids[] = {id};
    ASSERT_TRUE(f_.repo().SetMediaLikedBulk(f_.ctx(), ids, liked));
  }
  // Returns a copy of the row as it is now. A test has to call it again after a push or a pull to
  // see what that wrote.
  db::Medium Stored(int64_t id) { return *f_.repo().FindMediaById(f_.ctx(), id); }
  api::MediaWithKey Served(int64_t id) {
    const api::ID remote = api::ID::FromString(*Stored(id).remote_id).value();
    // The record is copied out inside With, so the caller holds a value of its own and no
    // reference into the fake's state.
    return f_.fake().With([&](FakeState& s) { return *s.media.Get({remote.Value(), 0}); });
  }
  // Another device changes the medium twice (so that the library's edit is older) at
  // the server time `u`.
  void ChangedElsewhere(int64_t id, base::Time u,
                        const std::function<void(api::MediaWithKey&)>& change) {
    const api::ID remote = api::ID::FromString(*Stored(id).remote_id).value();
    f_.fake().With([&](FakeState& s) {
      api::MediaWithKey m = *s.media.Get({remote.Value(), 0});
      change(m);
      // A served medium starts at version 1, so this makes 3 while the row still sends 1, which is
      // what the service answers as a conflict. PutAsIs stores the version and the time exactly as
      // set here.
      m.media.default_fields.version += 2;
      m.media.default_fields.updated_at = u;
      s.media.PutAsIs(std::move(m));
    });
  }
  // Passes the fixture's observer, so what a conflict changes in the library can be read from its
  // events afterwards.
  base::Result<> Push() { return f_.sync().SyncLocalMediaChanges(f_.ctx(), &f_.observer()); }
  // One JSON array per push request, in sending order. Requests that were answered with an error
  // are included, so the sizes show what was attempted and not what was accepted.
  std::vector<Json> PushBodies() {
    std::vector<Json> bodies;
    for (const auto& r : f_.fake().service().Requests()) {
      if (r.path == kPush) bodies.push_back(Json::parse(r.body));
    }
    return bodies;
  }

  testing::SyncFixture f_;
};

// Two edits of different kinds must share one request, and both the rows and the service must
// agree afterwards.
TEST_F(MediaPushTest, EditsGoAsSealedItemsAndTheRowsTurnClean) {
  const std::vector<int64_t> ids = Synced(2);
  Like(ids[0]);
  const int64_t trashed[] = {ids[1]};
  ASSERT_TRUE(f_.repo().SetMediaStateBulk(f_.ctx(), trashed, 2));
  ASSERT_TRUE(Push());

  EXPECT_THAT(f_.Requests(), ElementsAre("PUT /api/v1/media/push"));
  const Json items = PushBodies().at(0);
  ASSERT_EQ(items.size(), 2u);
  // Read after the push, so its dirty mark below is the settled one, while its key and record are
  // used to check the item that was sent.
  const db::Medium liked = Stored(ids[0]);
  EXPECT_EQ(items[0]["mediaId"], *liked.remote_id);
  EXPECT_EQ(items[0]["status"], 1);
  EXPECT_EQ(items[0]["liked"], true);
  EXPECT_EQ(items[0]["hidden"], false);
  EXPECT_EQ(items[0]["version"], 1) << "the version the service gave";
  EXPECT_EQ(items[0]["timestamp"], "2024-01-01T00:30:00+01:00");
  // Undoes the two layers of the item, base64 outside and the seal inside. Opening it with the
  // row's own key must give back the stored record byte for byte.
  const crypto::Bytes sealed = crypto::Base64Decode(items[0]["cryMeta"].get<std::string>()).value();
  EXPECT_EQ(crypto::Decrypt(sealed, *liked.key).value(), *liked.meta_data);
  EXPECT_EQ(items[1]["status"], 2);

  EXPECT_EQ(liked.dirty, 0);
  EXPECT_EQ(Stored(ids[1]).dirty, 0);
  EXPECT_TRUE(Served(ids[0]).media.liked);
  EXPECT_EQ(Served(ids[1]).media.default_fields.status, MediaStatus::kTrashed);
  EXPECT_THAT(f_.log().Text(), HasSubstr("msg=\"updating local media changes\" count=2"));
}

TEST_F(MediaPushTest, ARowWithoutCaptureTimeOrKeyGoesWithoutThem) {
  // The row is inserted directly because a pulled medium would have a key and a capture time. The
  // push must still succeed: the missing time leaves its field out, while the missing key sends an
  // explicit null and logs a line.
  f_.library().library().Insert(
      db::Medium{.remote_id = "777", .meta_data = crypto::Bytes{1}, .state = 1, .dirty = 1});
  ASSERT_TRUE(Push());
  const Json item = PushBodies().at(0).at(0);
  EXPECT_FALSE(item.contains("timestamp"));
  EXPECT_TRUE(item["cryMeta"].is_null());
  EXPECT_THAT(f_.log().Text(), HasSubstr("couldn't encrypt media metadata for media"));
}

TEST_F(MediaPushTest, BatchesOfAThousandAreSettledEachAgainstItsOwnRows) {
  const crypto::Bytes meta = db::EncodeMetaData(f_.Meta("x.jpg", kCaptured)).value();
  // One recursive statement makes 2500 dirty rows with the remote ids 100001 to 102500, all
  // sharing one key and one record, which avoids 2500 separate inserts.
  auto inserted = f_.library().db().ExecContext(
      f_.ctx(),
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500)"
      " INSERT INTO media(remote_id, key, meta_data, type, state, file_name, version, dirty)"
      " SELECT CAST(100000 + i AS TEXT), ?, ?, 0, 1, 'x.jpg', 1, 1 FROM n",
      crypto::Bytes(32, 3), meta);
  ASSERT_TRUE(inserted) << inserted.error().Message();
  // The 3 is the position of the request that fails: the first two batches are answered normally
  // and the last one gets the 500.
  f_.fake().With([](FakeState& s) { s.faults.Add("PUT", std::string(kPush), 3, {.status = 500}); });

  // The push as a whole reports the error although two batches went through; their settlement
  // stands, as the counts below show.
  EXPECT_FALSE(Push());
  std::vector<size_t> sizes;
  for (const Json& body : PushBodies()) sizes.push_back(body.size());
  EXPECT_THAT(sizes, ElementsAre(1000u, 1000u, 500u));
  // 2500 rows less the two settled batches of 1000 leave 500. The second count pins down which
  // ones: ids above 102000 are the last 500 inserted, so the failed batch kept exactly its own
  // marks.
  EXPECT_EQ(f_.library().Count("SELECT COUNT(*) FROM media WHERE dirty = 1"), 500);
  EXPECT_EQ(f_.library().Count("SELECT COUNT(*) FROM media WHERE dirty = 1 AND"
                               " CAST(remote_id AS INTEGER) > 102000"),
            500);
}

// One batch with three outcomes: the first medium was changed later elsewhere, the second at the
// same moment, and the third not at all.
TEST_F(MediaPushTest, TheLaterChangeWinsAConflict) {
  const std::vector<int64_t> ids = Synced(3);
  for (int64_t id : ids) Like(id);  // edited here at 2026-01-01T00:00:00Z
  // The first row's time is used for the second medium as well. That gives a true tie only because
  // the clock stands still between the edits.
  const base::Time edited = *Stored(ids[0]).updated_at;
  const base::Time later = edited.Add(base::seconds(60));
  // The same instant written in UTC. A capture time of 23:30Z in the row can then only have come
  // from the service's record, since the row had 00:30+01:00.
  api::MediaMetaData moved = f_.Meta("m0", kCaptured.UTC());
  ChangedElsewhere(ids[0], later, [&](api::MediaWithKey& m) {
    m.media.default_fields.status = MediaStatus::kTrashed;
    m.media.default_fields.format = 1;
    m.media.hidden = true;
    m.media.liked = false;
    m.media.cry_meta = f_.device().SealMetaData(moved, f_.device().MediumKey(m));
  });
  ChangedElsewhere(ids[1], edited, [](api::MediaWithKey& m) { m.media.hidden = true; });
  ASSERT_TRUE(Push());

  // The service's change was later: every value of it, the capture time included.
  const db::Medium lost = Stored(ids[0]);
  EXPECT_EQ(lost.state, 2);
  EXPECT_EQ(lost.liked, 0);
  EXPECT_EQ(lost.hidden, 1);
  EXPECT_EQ(lost.format, 1);
  EXPECT_EQ(lost.version, 3);
  EXPECT_EQ(lost.updated_at, later);
  EXPECT_EQ(lost.ts->FormatRFC3339(), "2023-12-31T23:30:00Z");
  EXPECT_EQ(lost.dirty, 0);
  // The match is exact, so it also shows that the edit kept on the second medium and the plain
  // success of the third tell the observer nothing.
  EXPECT_THAT(f_.observer().events, ElementsAre("removed " + std::to_string(ids[0]),
                                                "liked " + std::to_string(ids[0]) + " 0",
                                                "hidden " + std::to_string(ids[0]) + " 1"));
  // Equal times: the edit here wins and goes again with the service's version.
  const db::Medium kept = Stored(ids[1]);
  EXPECT_EQ(kept.liked, 1);
  EXPECT_EQ(kept.hidden, 0);
  EXPECT_EQ(kept.version, 3);
  EXPECT_EQ(kept.dirty, 1);
  EXPECT_EQ(Stored(ids[2]).dirty, 0);

  // Without clearing, the first body found below would be the three-item batch of the earlier
  // push. Only the second medium is still dirty, so the repeat carries one item.
  f_.ClearRequests();
  ASSERT_TRUE(Push());
  EXPECT_EQ(PushBodies().at(0).size(), 1u);
  EXPECT_EQ(Stored(ids[1]).dirty, 0);
  EXPECT_TRUE(Served(ids[1]).media.liked);
  // The winning edit is sent with all of the row's flags, so the hidden flag set elsewhere is
  // overwritten although only liked was edited here.
  EXPECT_FALSE(Served(ids[1]).media.hidden);
}

TEST_F(MediaPushTest, AnEditThatWinsAConflictKeepsWhatTheOtherDeviceFoundOnTheMedium) {
  const std::vector<int64_t> ids = Synced(1);
  f_.library().clock().Advance(base::hours(1));
  Like(ids[0]);
  // An older change of the other device: its indexers found a label and a face.
  api::MediaMetaData found = f_.Meta("m0", kCaptured);
  found.search_labels = {api::ID(5001)};
  found.face_embeddings = {{.embedding = std::vector<float>(128, 0.5f), .model = 1, .id = 41}};
  // Half an hour before the edit, so the edit wins, but the record of the losing change holds
  // findings that must survive in the next push.
  ChangedElsewhere(ids[0], Stored(ids[0]).updated_at->Add(base::minutes(-30)),
                   [&](api::MediaWithKey& m) {
                     m.media.cry_meta = f_.device().SealMetaData(found, f_.device().MediumKey(m));
                   });
  ASSERT_TRUE(Push());
  // The first push only settles the conflict and leaves the row dirty; the second one carries the
  // edit together with the label and the face.
  ASSERT_EQ(Stored(ids[0]).dirty, 1);
  ASSERT_TRUE(Push());

  const api::MediaWithKey served = Served(ids[0]);
  EXPECT_TRUE(served.media.liked);
  const api::MediaMetaData meta = f_.device().MetaData(served.media, f_.device().MediumKey(served));
  EXPECT_THAT(meta.search_labels, ElementsAre(api::ID(5001)));
  ASSERT_EQ(meta.face_embeddings.size(), 1u);
  EXPECT_EQ(meta.face_embeddings[0].id, 41);
}

// Until the next pull the row would show the service's record with the faces' old persons
// and without the labels it names: a state neither device wrote.
TEST_F(MediaPushTest, AConflictTheServiceWinsPutsTheRecordsLabelsAndPersonsHere) {
  const int64_t ben = f_.AnnaAndBen().ben;
  // The local label is tied to the remote id 5001 before the conflict, so that the id named in the
  // record can be resolved to a label here.
  const db::SearchLabel snow = f_.repo().InsertSearchLabel(f_.ctx(), 1, 6, "snow", 0, true).value();
  ASSERT_TRUE(f_.repo().SetRemoteSearchLabelInfo(f_.ctx(), "5001", snow));
  api::MediaMetaData meta = f_.MetaWithFace("a.jpg", kCaptured, 41, api::ID(7001));
  const api::ID remote = f_.Serve(meta);
  ASSERT_TRUE(f_.sync().SyncRemoteMediaChanges(f_.ctx(), nullptr, nullptr));
  const int64_t id = f_.Row(remote)->id;
  Like(id);
  // The face moves from the person known remotely as 7001 to the one known as 7002, which is Ben
  // here, and the record gains the label.
  meta.face_embeddings[0].cluster_id = api::ID(7002);
  meta.search_labels = {api::ID(5001)};
  ChangedElsewhere(id, Stored(id).updated_at->Add(base::minutes(1)), [&](api::MediaWithKey& m) {
    m.media.cry_meta = f_.device().SealMetaData(meta, f_.device().MediumKey(m));
  });
  ASSERT_TRUE(Push());

  // Checked first because the rest means something only if the service won: the like made here
  // must be gone.
  ASSERT_EQ(Stored(id).liked, 0);
  EXPECT_EQ(f_.repo().GetFaceEmbeddingById(f_.ctx(), 41).value()->cluster_id, ben);
  std::vector<std::string> labels;
  // Held by name: a range over value() of the temporary would outlive the result.
  const auto stored = f_.repo().GetAllSearchLabelsForMedia(f_.ctx(), id);
  for (const db::SearchLabel& l : stored.value()) labels.push_back(l.text);
  EXPECT_THAT(labels, ::testing::Contains("snow"));
}

// At equal times the edit here wins whole: the pull that brings the service's record at
// the version the conflict gave the row leaves the faces in the persons of the row's own.
TEST_F(MediaPushTest, AnEditThatWinsAConflictAtTheSameTimeKeepsItsFacesThroughThePull) {
  const int64_t anna = f_.AnnaAndBen().anna;
  api::MediaMetaData meta = f_.MetaWithFace("a.jpg", kCaptured, 41, api::ID(7001));
  const api::ID remote = f_.Serve(meta);
  ASSERT_TRUE(f_.sync().SyncRemoteMediaChanges(f_.ctx(), nullptr, nullptr));
  const int64_t id = f_.Row(remote)->id;
  // Edited after the pull's cursor, so that the next pull brings the conflicting record.
  f_.library().clock().Advance(base::hours(1));
  Like(id);
  meta.face_embeddings[0].cluster_id = api::ID(7002);
  // The same time as the edit, so the tie goes to the edit, while the service's record puts the
  // face in 7002.
  ChangedElsewhere(id, *Stored(id).updated_at, [&](api::MediaWithKey& m) {
    m.media.cry_meta = f_.device().SealMetaData(meta, f_.device().MediumKey(m));
  });
  ASSERT_TRUE(Push());
  ASSERT_EQ(Stored(id).dirty, 1);
  // The row already has the version this record carries. The face must stay with Anna although the
  // record names Ben's remote id.
  ASSERT_TRUE(f_.sync().SyncRemoteMediaChanges(f_.ctx(), nullptr, nullptr));
  EXPECT_EQ(Stored(id).liked, 1);
  EXPECT_EQ(f_.repo().GetFaceEmbeddingById(f_.ctx(), 41).value()->cluster_id, anna);
}

// A face moved after the push wrote the faces into the record and before it sent the
// medium: the record lacks the move, so the medium waits, dirty, for the next push, and
// the pull keeps the face where it was moved.
TEST_F(MediaPushTest, AMediumWithAFaceMovedSinceItsRecordWasWrittenWaitsForTheNextPush) {
  const auto [anna, ben] = f_.AnnaAndBen();
  api::MediaMetaData meta = f_.MetaWithFace("a.jpg", kCaptured, 41, api::ID(7001));
  const api::ID remote = f_.Serve(meta);
  ASSERT_TRUE(f_.sync().SyncRemoteMediaChanges(f_.ctx(), nullptr, nullptr));
  const int64_t id = f_.Row(remote)->id;
  ASSERT_TRUE(f_.repo().MoveFaceToActiveCluster(f_.ctx(), 41, ben));
  // Writes Ben into the record. The next line moves the face back to Anna, so the record and the
  // face disagree when the push starts.
  ASSERT_TRUE(f_.sync().AddFaceEmbeddingsToMedia(f_.ctx()));
  ASSERT_TRUE(f_.repo().MoveFaceToActiveCluster(f_.ctx(), 41, anna));
  f_.ClearRequests();
  ASSERT_TRUE(Push());
  EXPECT_THAT(PushBodies(), IsEmpty());
  EXPECT_EQ(Stored(id).dirty, 1);

  ASSERT_TRUE(f_.sync().SyncRemoteMediaChanges(f_.ctx(), nullptr, nullptr));
  EXPECT_EQ(f_.repo().GetFaceEmbeddingById(f_.ctx(), 41).value()->cluster_id, anna);
  // Writes the record afresh from where the face is now, which is what lets the waiting medium go
  // with the push after it.
  ASSERT_TRUE(f_.sync().AddFaceEmbeddingsToMedia(f_.ctx()));
  ASSERT_TRUE(Push());
  EXPECT_EQ(Stored(id).dirty, 0);
  const api::MediaWithKey served = Served(id);
  EXPECT_EQ(f_.device()
                .MetaData(served.media, f_.device().MediumKey(served))
                .face_embeddings.at(0)
                .cluster_id,
            api::ID(7001));
}

TEST_F(MediaPushTest, AConflictWithoutAStoredUpdateTimeTakesTheServicesValues) {
  const std::vector<int64_t> ids = Synced(1);
  Like(ids[0]);
  f_.library().Exec("UPDATE media SET updated_at = NULL");
  // A time in 2001, far older than any edit here. It still wins, because a row without an update
  // time has nothing to compare it with.
  ChangedElsewhere(ids[0], base::Time::FromUnix(1'000'000'000),
                   [](api::MediaWithKey& m) { m.media.hidden = true; });
  ASSERT_TRUE(Push());
  EXPECT_EQ(Stored(ids[0]).hidden, 1);
  EXPECT_EQ(Stored(ids[0]).liked, 0);
  EXPECT_EQ(Stored(ids[0]).dirty, 0);
}

TEST_F(MediaPushTest, OnlyConflictsOfTheBatchJustPushedAreSettled) {
  const std::vector<int64_t> ids = Synced(2);
  Like(ids[0]);
  // The reply names the other medium too, which was not pushed.
  api::Media other = Served(ids[1]).media;
  // A time in 2033 and version 9 would win any comparison, so the values staying as they were
  // shows that the medium was left out, not that it lost.
  other.default_fields.updated_at = base::Time::FromUnix(2'000'000'000);
  other.default_fields.version = 9;
  other.hidden = true;
  f_.fake().service().EnqueueReply(
      "PUT", std::string(kPush),
      {200, api::testing::WireJson(api::PushMediaConflictResponse{other})});
  ASSERT_TRUE(Push());
  EXPECT_EQ(Stored(ids[1]).hidden, 0);
  EXPECT_EQ(Stored(ids[1]).version, 1);
  EXPECT_THAT(f_.observer().events, IsEmpty());
  EXPECT_EQ(Stored(ids[0]).dirty, 0);
}

TEST_F(MediaPushTest, AnEditMadeWhileThePushIsUnderWayStaysForTheNextPush) {
  const std::vector<int64_t> ids = Synced(1);
  Like(ids[0]);
  // The handler runs after the request was sent and before its answer is settled, which puts the
  // second edit exactly in that gap. The empty list reports no conflict, so only the
  // compare-and-set keeps the row dirty.
  f_.fake().service().SetHandler(
      "PUT", std::string(kPush), [&](const api::testing::RecordedRequest&) {
        const int64_t edited[] = {ids[0]};
        EXPECT_TRUE(f_.repo().SetMediaHiddenBulk(f_.ctx(), edited, true));
        return api::testing::FakeReply{200, "[]"};
      });
  ASSERT_TRUE(Push());
  const db::Medium row = Stored(ids[0]);
  EXPECT_EQ(row.hidden, 1);
  EXPECT_EQ(row.liked, 1);
  EXPECT_EQ(row.dirty, 1);
}

TEST_F(MediaPushTest, AnEditThatFailedToGoOutlivesThePullOfAnOlderChangeFromElsewhere) {
  const std::vector<int64_t> ids = Synced(2);
  // Edited an hour after the media were served; the other device's changes come later in
  // the stream, one of them made before this edit.
  f_.library().clock().Advance(base::hours(1));
  Like(ids[0]);
  Like(ids[1]);
  const base::Time edited = *Stored(ids[0]).updated_at;
  // Only the first push fails. It leaves both edits dirty, so that the pull meets them unsent.
  f_.fake().With([](FakeState& s) { s.faults.Add("PUT", std::string(kPush), 1, {.status = 503}); });
  ASSERT_FALSE(Push());
  ChangedElsewhere(ids[0], edited.Add(base::minutes(-30)),
                   [](api::MediaWithKey& m) { m.media.hidden = true; });
  ChangedElsewhere(ids[1], edited.Add(base::seconds(60)),
                   [](api::MediaWithKey& m) { m.media.liked = false; });
  ASSERT_TRUE(f_.sync().SyncRemoteMediaChanges(f_.ctx(), &f_.observer(), nullptr));

  // The edit is the later change: it stays, and goes with the next push.
  EXPECT_EQ(Stored(ids[0]).liked, 1);
  EXPECT_EQ(Stored(ids[0]).hidden, 0);
  EXPECT_EQ(Stored(ids[0]).dirty, 1);
  // The other device's change is the later one: it is taken.
  EXPECT_EQ(Stored(ids[1]).liked, 0);
  ASSERT_TRUE(Push());
  EXPECT_TRUE(Served(ids[0]).media.liked);
  // The other device's hidden flag was refused by the pull and is then overwritten by the push,
  // since the later edit wins for the whole medium.
  EXPECT_FALSE(Served(ids[0]).media.hidden);
  EXPECT_EQ(Stored(ids[0]).dirty, 0);
}

// An edit of each kind, and how a user sees its value in a row's flags and record.
struct EditKind {
  const char* name;
  std::function<base::Result<>(db::Repo&, int64_t)> edit;
  // The liked flag is passed separately because it lies beside the metadata record; the other
  // kinds are read from the record.
  std::function<std::string(bool liked, const api::MediaMetaData&)> value;
  std::string want;
};

std::vector<EditKind> EditKinds() {
  const base::Time taken = base::Time::FromUnix(1'600'000'000);
  // Both coordinates used below are exact in binary, so they print as "48.5,9.25" without rounding
  // digits.
  const auto gps = [](bool, const api::MediaMetaData& m) {
    return m.gps_coords ? base::Sprintf("%v,%v", m.gps_coords->latitude, m.gps_coords->longitude)
                        : std::string("none");
  };
  return {
      {"like",
       [](db::Repo& r, int64_t id) {
         return r.SetMediaLikedBulk({}, {&id, 1}, true);
       },
       [](bool liked, const api::MediaMetaData&) { return std::string(liked ? "liked" : "no"); },
       "liked"},
      {"description", [](db::Repo& r, int64_t id) { return r.SetDescription({}, id, "beach"); },
       [](bool, const api::MediaMetaData& m) { return m.description.value_or(""); }, "beach"},
      {"capture time", [=](db::Repo& r, int64_t id) { return r.SetTimestamp({}, id, taken); },
       [](bool, const api::MediaMetaData& m) { return m.timestamp.UTC().FormatRFC3339(); },
       "2020-09-13T12:26:40Z"},
      {"position",
       [](db::Repo& r, int64_t id) {
         return r.SetGPS({}, id, api::GpsCoordinates{48.5, 9.25});
       },
       gps, "48.5,9.25"},
  };
}

class MediaEditKindsTest : public MediaPushTest, public ::testing::WithParamInterface<EditKind> {
 protected:
  // The edit's value as the library and the service hold it.
  std::pair<std::string, std::string> Values(int64_t id) {
    const db::Medium row = Stored(id);
    const api::MediaWithKey served = Served(id);
    // The service holds only the sealed record, so it is opened with the key of the local row.
    // Both sides then go through the same reading function and can be compared as text.
    const crypto::Bytes plain = crypto::Decrypt(*served.media.cry_meta, *row.key).value();
    return {GetParam().value(row.liked == 1, row.GetMetaData().value().value()),
            GetParam().value(served.media.liked, api::Codec().Decode(plain).value())};
  }
};

TEST_P(MediaEditKindsTest, AnEditOutlivesAFailedPushAndThePullOfAnOlderChange) {
  const std::vector<int64_t> ids = Synced(1);
  // Made half an hour after another device hid the medium, which this device has not
  // heard of yet.
  f_.library().clock().Advance(base::hours(1));
  ASSERT_TRUE(GetParam().edit(f_.repo(), ids[0]));
  const base::Time edited = *Stored(ids[0]).updated_at;
  f_.fake().With([](FakeState& s) { s.faults.Add("PUT", std::string(kPush), 1, {.status = 503}); });
  ASSERT_FALSE(Push());
  ChangedElsewhere(ids[0], edited.Add(base::minutes(-30)),
                   [](api::MediaWithKey& m) { m.media.hidden = true; });
  ASSERT_TRUE(f_.sync().SyncRemoteMediaChanges(f_.ctx(), &f_.observer(), nullptr));
  ASSERT_TRUE(Push());
  const std::string want = GetParam().want;
  EXPECT_EQ(Values(ids[0]), std::pair(want, want));
  EXPECT_EQ(Stored(ids[0]).dirty, 0);
}

TEST_P(MediaEditKindsTest, AnEditKeptInAConflictStillBeatsTheNextOlderChange) {
  const std::vector<int64_t> ids = Synced(1);
  f_.library().clock().Advance(base::hours(1));
  ASSERT_TRUE(GetParam().edit(f_.repo(), ids[0]));
  const base::Time edited = *Stored(ids[0]).updated_at;
  // Two changes elsewhere, both older than the edit: the push meets the first as a
  // conflict, the pull brings the second before the edit went again.
  ChangedElsewhere(ids[0], edited.Add(base::minutes(-30)),
                   [](api::MediaWithKey& m) { m.media.hidden = true; });
  ASSERT_TRUE(Push());
  // The row must keep its own edit time after the conflict. Had it taken the service's time, 30
  // minutes before the edit, the change made 10 minutes before the edit would look later and win
  // the pull.
  EXPECT_EQ(Stored(ids[0]).updated_at, edited);
  ChangedElsewhere(ids[0], edited.Add(base::minutes(-10)),
                   [](api::MediaWithKey& m) { m.media.hidden = false; });
  ASSERT_TRUE(f_.sync().SyncRemoteMediaChanges(f_.ctx(), &f_.observer(), nullptr));
  ASSERT_TRUE(Push());
  const std::string want = GetParam().want;
  EXPECT_EQ(Values(ids[0]), std::pair(want, want));
}

INSTANTIATE_TEST_SUITE_P(Kinds, MediaEditKindsTest, ::testing::ValuesIn(EditKinds()),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "capture time" becomes "capturetime".
                           std::string name = info.param.name;
                           std::erase(name, ' ');
                           return name;
                         });

// Whatever goes wrong on the way, the edit is sent again until the service has it.
class MediaPushFaultTest : public MediaPushTest {
 protected:
  // Long enough for every other answer, also under a sanitizer.
  MediaPushFaultTest() : MediaPushTest(base::seconds(1)) {}
};

// In the last case the service has the edit but the library does not know it, so the repeat sends
// something already stored and must still end clean.
TEST_F(MediaPushFaultTest, NoFailureOfTheServiceLosesAnEdit) {
  struct Case {
    const char* name;
    Fault fault;
  };
  const Case cases[] = {
      {"refused", {.status = 503}},
      {"answered too late", {.delay = base::seconds(30)}},
      {"connection lost before the service took it", {.drop_connection = true}},
      {"connection lost after the service took it", {.drop_connection = true, .applied = true}},
  };
  // Counts the push requests over all cases, because a fault names its request by position. Each
  // case uses two, one failing and one repeated, so the faults fall on requests 1, 3, 5 and 7.
  int requests = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int64_t> ids = Synced(1);
    Like(ids[0]);
    f_.fake().With(
        [&](FakeState& s) { s.faults.Add("PUT", std::string(kPush), ++requests, c.fault); });
    EXPECT_FALSE(Push());
    EXPECT_EQ(Stored(ids[0]).dirty, 1);
    ++requests;
    ASSERT_TRUE(Push());
    EXPECT_EQ(Stored(ids[0]).dirty, 0);
    EXPECT_EQ(Stored(ids[0]).liked, 1);
    EXPECT_TRUE(Served(ids[0]).media.liked);
  }
}

}  // namespace
}  // namespace brendolax::sync
