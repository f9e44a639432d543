/*
 * Runs the metadata edits of a Repo against a database and checks what each one leaves behind.
 * Tests insert a medium whose record is encoded with api::Codec, add label relations or face rows,
 * call one edit, then read the row back and decode its record. Three things have to agree
 * afterwards: the record, the medium's dirty mark and change time, and the state and dirty mark of
 * the related labels or faces. Failing edits are checked the same way, since a failure must leave
 * all of them as they were. Media inserted as shared are the usual way to force a failure, because
 * the metadata update then matches no row.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "core/api/metadata_codec.h"
#include "core/db/queries/testing/face_library.h"
#include "core/db/repo/repo.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/sqlite_vec/serialize.h"
#include "core/utils/number/sort_order.h"

namespace brendolax::db {
namespace {

using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Pair;

// Label types as the search label rows store them. The type decides how a relation is treated: a
// location or text label enters the record by its remote id, a keyword label is marked clean
// without entering it, and a time label is left alone by the label push.
constexpr int64_t kTime = 0, kLocation = 1, kText = 2, kKeyword = 6;

// Lets expected label lists be written as plain numbers and compared with the record's list, order
// included.
std::vector<api::ID> Ids(std::initializer_list<int64_t> ids) {
  std::vector<api::ID> out;
  for (int64_t id : ids) out.emplace_back(id);
  return out;
}

// GoogleTest builds a new fixture object for each test, so rows, labels and clock changes of one
// test are not seen by another.
class RepoMetadataEditsTest : public ::testing::Test {
 protected:
  Repo& repo() { return f_.repo(); }

  // Without a record the row's metadata stays unset, which is the case that edits report as "media
  // has no metadata". With from_share set, the metadata update matches 0 rows and the edit fails.
  // The result of Encode is dereferenced unchecked, so a record passed here must be encodable.
  int64_t AddMedium(const std::optional<api::MediaMetaData>& record, bool from_share = false) {
    Medium m{.file_name = "a.jpg", .from_share = from_share};
    if (record) m.meta_data = *api::Codec().Encode(*record);
    return f_.library().Insert(m);
  }
  // Decodes the stored bytes afresh on each call, so a test sees what was written and not a cached
  // value. The medium must have metadata: both dereferences are unchecked.
  api::MediaMetaData Record(int64_t id) {
    return *api::Codec().Decode(*f_.library().Stored(id).meta_data);
  }
  // A label with a remote id, related to `medium` by a pending relation in `state`.
  int64_t PendingLabel(int64_t medium, int64_t type, std::string_view text, int64_t remote,
                       int64_t state = 0) {
    auto label = repo().InsertSearchLabel(ctx_, 1, type, text, 1, true);
    EXPECT_TRUE(label);
    // A remote id of 0 stands for a label that has none yet, so no remote info is written for it.
    if (remote) {
      EXPECT_TRUE(repo().SetRemoteSearchLabelInfo(ctx_, std::to_string(remote), *label));
    }
    EXPECT_TRUE(repo().InsertSearchLabelMedia(ctx_, label->id, medium));
    // State 0 is a relation to add to the record and 1 is one to remove from it. The relation has
    // to exist before this update, and the update selects by label alone, so a label related to
    // several media would change in all of them.
    f_.Exec("UPDATE search_label_media SET state = " + std::to_string(state) +
            " WHERE label_id = " + std::to_string(label->id));
    return label->id;
  }
  // (state, dirty) of a relation, or (-1, -1) when it is gone.
  std::pair<int64_t, int64_t> Relation(int64_t medium, int64_t label) {
    // The scan error is dropped on purpose: when no row matches, the pair keeps its starting
    // values and the caller reads (-1, -1).
    std::pair<int64_t, int64_t> r{-1, -1};
    (void)f_.db()
        .QueryRowContext(ctx_,
                         "SELECT state, dirty FROM search_label_media WHERE media_id = ? AND "
                         "label_id = ?",
                         medium, label)
        .Scan(r.first, r.second);
    return r;
  }

  base::Context ctx_;
  testing::RepoFixture f_;
};

// The record starts with labels 3 and 4. The pending "Rome" adds 5 and the removal of "old" takes
// out 3, which gives 4, 5. Keyword 6 stays out of the list although its relation turns clean. A
// relation that was added is kept as (0, 0), while one that was removed is deleted once the record
// no longer names it.
TEST_F(RepoMetadataEditsTest, PendingLabelsEnterAndLeaveTheRecord) {
  api::MediaMetaData record{.name = "m"};
  record.search_labels = Ids({3, 4});
  const int64_t medium = AddMedium(record);
  const int64_t added = PendingLabel(medium, kLocation, "Rome", 5);
  const int64_t removed = PendingLabel(medium, kText, "old", 3, 1);
  const int64_t keyword = PendingLabel(medium, kKeyword, "", 6);
  const int64_t time = PendingLabel(medium, kTime, "2024", 0);

  ASSERT_TRUE(repo().SetSearchLabelsMetadata(ctx_, medium));
  EXPECT_EQ(Record(medium).search_labels, Ids({4, 5}));
  EXPECT_EQ(f_.library().Stored(medium).dirty, 1);
  EXPECT_THAT(Relation(medium, added), Pair(0, 0));
  EXPECT_THAT(Relation(medium, removed), Pair(-1, -1));
  EXPECT_THAT(Relation(medium, keyword), Pair(0, 0));
  EXPECT_THAT(Relation(medium, time), Pair(0, 1));  // never read
}

// Label 5 is already in the record and label 9, due for removal, is not, so the new list equals
// the old one. The medium must then stay clean, or it would be pushed for nothing, but both
// relations still have to be settled: the first turns clean and the second is deleted.
TEST_F(RepoMetadataEditsTest, AnUnchangedListLeavesTheRowAsItWas) {
  api::MediaMetaData record{.name = "m"};
  record.search_labels = Ids({5});
  const int64_t medium = AddMedium(record);
  const int64_t known = PendingLabel(medium, kLocation, "Rome", 5);
  const int64_t gone = PendingLabel(medium, kLocation, "Oslo", 9, 1);
  ASSERT_TRUE(repo().SetSearchLabelsMetadata(ctx_, medium));
  EXPECT_EQ(f_.library().Stored(medium).dirty, 0);
  EXPECT_THAT(Relation(medium, known), Pair(0, 0));
  EXPECT_THAT(Relation(medium, gone), Pair(-1, -1));
}

// The metadata update and the clearing of the relations succeed or fail together. If the relation
// turned clean although the record was not written, the label would no longer count as pending and
// would be missing from the record.
TEST_F(RepoMetadataEditsTest, ASharedMediumKeepsItsLabelsPending) {
  const int64_t medium = AddMedium(api::MediaMetaData{.name = "m"}, /*from_share=*/true);
  const int64_t label = PendingLabel(medium, kLocation, "Rome", 5);
  auto done = repo().SetSearchLabelsMetadata(ctx_, medium);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().Message(), "expected 1 row got 0 when updating metadata");
  EXPECT_THAT(Relation(medium, label), Pair(0, 1));

  // A medium without a record fails with a different message from a shared one, so the two causes
  // can be told apart.
  const int64_t bare = AddMedium(std::nullopt);
  EXPECT_EQ(repo().SetSearchLabelsMetadata(ctx_, bare).error().Message(), "media has no metadata");
}

// Given faces are applied in order, each to the first record entry with the same id or the same
// vector, or appended when none matches. Face 99 takes 11's entry by vector and 12 takes its own
// by id, which replaces vector 3. The first face 14 therefore finds no vector 3 left and is
// appended. The second face 14 matches entry 0 by vector before it reaches the appended entry by
// id, so id 14 ends up in the record twice, with models 5 and 4.
TEST_F(RepoMetadataEditsTest, FacesReplaceByIdOrVectorAndOnlyTheWrittenOnesTurnClean) {
  using testing::FaceLibrary;
  api::MediaMetaData record{.name = "m"};
  record.face_embeddings = {{.embedding = FaceLibrary::VectorAt(1), .id = 10},
                            {.embedding = FaceLibrary::VectorAt(2), .id = 11},
                            {.embedding = FaceLibrary::VectorAt(3), .id = 12}};
  const int64_t medium = AddMedium(record);
  // The rows share one vector and model 1, unlike the faces given below, and the write still
  // succeeds: the check for changes since the read does not compare vectors or models. Cluster 0
  // and core 0 agree with the defaults of the given faces, which that check does need.
  for (int64_t id : {10, 11, 12, 14, 99}) {
    ASSERT_TRUE(f_.db().ExecContext(
        ctx_,
        "INSERT INTO face_embeddings(id, media_id, embedding, model, topleft_x, topleft_y,"
        " width, height, representation, cluster_id, state, dirty, core)"
        " VALUES (?, ?, ?, 1, 0.0, 0.0, 0.0, 0.0, 'orig', 0, 0, 1, 0)",
        id, medium, sqlite_vec::SerializeFloat32(FaceLibrary::VectorAt(1))));
  }
  const std::vector<api::FaceEmbedding> given{
      {.embedding = FaceLibrary::VectorAt(2), .model = 2, .id = 99},   // 11's vector
      {.embedding = FaceLibrary::VectorAt(9), .model = 3, .id = 12},   // 12's id
      {.embedding = FaceLibrary::VectorAt(3), .model = 4, .id = 14},   // new
      {.embedding = FaceLibrary::VectorAt(1), .model = 5, .id = 14}};  // 10's vector first
  ASSERT_TRUE(repo().SetFaceEmbeddingMetadata(ctx_, medium, given));

  // The order matters here: replaced entries keep their position, and the appended one comes last.
  const auto stored = Record(medium).face_embeddings;
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(std::tie(stored[0].id, stored[0].model), std::tuple(14, 5));
  EXPECT_EQ(std::tie(stored[1].id, stored[1].model), std::tuple(99, 2));
  EXPECT_EQ(std::tie(stored[2].id, stored[2].model), std::tuple(12, 3));
  EXPECT_EQ(std::tie(stored[3].id, stored[3].model), std::tuple(14, 4));
  auto dirty = [&](int64_t id) {
    int64_t d = -1;
    EXPECT_TRUE(f_.db()
                    .QueryRowContext(ctx_, "SELECT dirty FROM face_embeddings WHERE id = ?", id)
                    .Scan(d));
    return d;
  };
  for (int64_t id : {12, 14, 99}) EXPECT_EQ(dirty(id), 0) << id;
  for (int64_t id : {10, 11}) EXPECT_EQ(dirty(id), 1) << id;  // not written: still to push
  // Vectors are biometric data: the log names faces and sizes, never values.
  const std::string log = f_.log().Text();
  EXPECT_THAT(log, HasSubstr("face embedding already exists in media metadata, updating..."));
  EXPECT_THAT(log, HasSubstr("128"));
  // (a value, not the fraction of a time such as "50.258")
  EXPECT_THAT(log, Not(ContainsRegex("(^|[^0-9])0\\.25")));
}

// The push reads a face, then an edit lands before its record is written: the record
// must not carry the face as it was, nor may the face turn clean, else the edit would
// never be sent. Nothing is written; the push reads the faces again.
TEST_F(RepoMetadataEditsTest, AFaceEditedDuringThePushLeavesTheRecordAndStaysPending) {
  // Two clusters get remote ids, 500 and 600. The third has none, and a face in it is sent with
  // cluster id 0.
  const int64_t known = repo().InsertCluster(ctx_, "Ann")->id;
  const int64_t other = repo().InsertCluster(ctx_, "Bob")->id;
  const int64_t unsent = repo().InsertCluster(ctx_, "Cid")->id;
  ASSERT_TRUE(repo().SetRemoteClusterInfo(ctx_, "500", known));
  ASSERT_TRUE(repo().SetRemoteClusterInfo(ctx_, "600", other));
  // Each case changes one thing the record carries about a face, apart from the first, which
  // changes nothing and shows that the write then goes through. In the last case the face stays in
  // its cluster, but the id the record should carry goes from 0 to 700.
  const struct {
    const char* name;
    int64_t cluster;              // the face's cluster when the push read it
    std::optional<api::ID> sent;  // that cluster as the record carries it
    std::function<void(int64_t face)> edit;
    int64_t dirty;
  } cases[] = {
      {"unchanged", known, api::ID(500), [](int64_t) {}, 0},
      {"given another person", known, api::ID(500),
       [&](int64_t face) {
         ASSERT_TRUE(repo().SetClusterForFaceEmbedding(ctx_, face, other, false));
       },
       1},
      {"made a core point", known, api::ID(500),
       [&](int64_t face) {
         // The cluster stays the same and the core flag alone changes, so comparing persons would
         // not be enough to notice this edit.
         ASSERT_TRUE(repo().SetClusterForFaceEmbedding(ctx_, face, known, true));
       },
       1},
      {"excluded from a person", known, api::ID(500),
       [&](int64_t face) { ASSERT_TRUE(repo().ExcludeFaceFromCluster(ctx_, face, other)); }, 1},
      {"its person reached the service", unsent, api::ID(0),
       [&](int64_t) { ASSERT_TRUE(repo().SetRemoteClusterInfo(ctx_, "700", unsent)); }, 1},
  };
  // Every case gets its own face and medium, so an edit made for one case does not touch the face
  // of the next.
  int64_t face = 100;
  for (const auto& c : cases) {
    ++face;
    const int64_t medium = AddMedium(api::MediaMetaData{.name = "m"});
    ASSERT_TRUE(f_.db().ExecContext(
        ctx_,
        "INSERT INTO face_embeddings(id, media_id, embedding, model, topleft_x, topleft_y,"
        " width, height, representation, cluster_id, state, dirty, core)"
        " VALUES (?, ?, ?, 1, 0.0, 0.0, 0.0, 0.0, 'orig', ?, 0, 1, 0)",
        face, medium, sqlite_vec::SerializeFloat32(testing::FaceLibrary::VectorAt(1)), c.cluster));
    // This is the face as the push read it, taken before the edit runs. It matches the row just
    // inserted, so a mismatch in the write can come from the edit alone.
    const std::vector<api::FaceEmbedding> pushed{{.embedding = testing::FaceLibrary::VectorAt(1),
                                                  .model = 1,
                                                  .cluster_id = c.sent,
                                                  .id = face}};
    c.edit(face);
    const base::Result<> written = repo().SetFaceEmbeddingMetadata(ctx_, medium, pushed);
    int64_t dirty = -1;
    ASSERT_TRUE(f_.db()
                    .QueryRowContext(ctx_, "SELECT dirty FROM face_embeddings WHERE id = ?", face)
                    .Scan(dirty));
    EXPECT_EQ(dirty, c.dirty) << c.name;
    const Medium row = *repo().FindMediaById(ctx_, medium);
    const size_t carried = api::Codec().Decode(*row.meta_data)->face_embeddings.size();
    if (c.dirty == 0) {
      EXPECT_TRUE(written) << c.name;
      EXPECT_EQ(carried, 1u) << c.name;
    } else {
      // Callers tell this failure from others by the error's identity, not its text. The record
      // started without faces, so a count of 0 shows that nothing was written.
      EXPECT_TRUE(!written && written.error().Is(ErrChangedSinceRead())) << c.name;
      EXPECT_EQ(carried, 0u) << c.name;
    }
  }
}

// Face 1 has no row in the database, yet the error reported is that of the metadata update, so a
// shared medium is recognized by the same message as in the other edits.
TEST_F(RepoMetadataEditsTest, FacesOfASharedMediumStayPending) {
  const int64_t medium = AddMedium(api::MediaMetaData{.name = "m"}, /*from_share=*/true);
  const std::vector<api::FaceEmbedding> given{{.embedding = {1.0f}, .id = 1}};
  EXPECT_EQ(repo().SetFaceEmbeddingMetadata(ctx_, medium, given).error().Message(),
            "expected 1 row got 0 when updating metadata");
}

// Goes through the single and the bulk edits. Each must fail with the same message and undo any
// change to the label relations made in its transaction.
TEST_F(RepoMetadataEditsTest, UserEditsOfASharedMediumFailAndLeaveItsRelations) {
  const int64_t medium = AddMedium(api::MediaMetaData{.name = "m"}, /*from_share=*/true);
  const int64_t time = PendingLabel(medium, kTime, "2024", 0);
  const int64_t place = PendingLabel(medium, kLocation, "Rome", 5);
  // New relations start dirty. Clearing the mark first makes any later change visible: a relation
  // marked for removal by a failed edit would read (1, 1) instead of (0, 0).
  f_.Exec("UPDATE search_label_media SET dirty = 0");
  const base::Time ts = base::Time::FromUnix(1'700'000'000);
  const std::vector<int64_t> ids{medium};
  const std::string unchanged = "expected 1 row got 0 when updating metadata";
  EXPECT_EQ(repo().SetDescription(ctx_, medium, "x").error().Message(), unchanged);
  EXPECT_EQ(repo().SetTimestamp(ctx_, medium, ts).error().Message(), unchanged);
  EXPECT_EQ(repo().SetGPS(ctx_, medium, api::GpsCoordinates{1, 2}).error().Message(), unchanged);
  EXPECT_EQ(repo().BulkUpdateMetadata(ctx_, ids, ts, std::nullopt).error().Message(), unchanged);
  EXPECT_EQ(
      repo().BulkUpdateMetadata(ctx_, ids, std::nullopt, api::GpsCoordinates{}).error().Message(),
      unchanged);
  EXPECT_THAT(Relation(medium, time), Pair(0, 0));
  EXPECT_THAT(Relation(medium, place), Pair(0, 0));
  EXPECT_EQ(Record(medium), api::MediaMetaData{.name = "m"});
}

// A label derived from the old time or place no longer holds after the edit, so its relation goes
// to state 1, dirty, and waits for the label push to take it out. An edit touches its own kind
// alone: setting the time leaves the location relation in state 0.
TEST_F(RepoMetadataEditsTest, TimeAndPositionEditsMarkTheirLabelsRemoved) {
  const int64_t medium = AddMedium(api::MediaMetaData{.name = "m", .gps_coords = {{1, 2}}});
  const int64_t time = PendingLabel(medium, kTime, "2024", 0);
  const int64_t place = PendingLabel(medium, kLocation, "Rome", 5);
  const base::Time ts = base::Time::FromUnix(1'600'000'000);
  ASSERT_TRUE(repo().SetTimestamp(ctx_, medium, ts));
  EXPECT_THAT(Relation(medium, time), Pair(1, 1));
  EXPECT_EQ(Relation(medium, place).first, 0);
  Medium row = f_.library().Stored(medium);
  EXPECT_EQ(row.ts, ts);
  // The sort key is computed from the capture time and the id, so it has to be rewritten whenever
  // the time changes, or the medium would keep its old place in the order.
  EXPECT_EQ(row.sort_order, utils::CalculateOrder(ts, medium));
  EXPECT_EQ(row.dirty, 1);

  // An empty position clears the coordinates and also marks the location label for removal. The
  // time set just before must survive, since the edit changes one field of the decoded record and
  // writes the rest back.
  ASSERT_TRUE(repo().SetGPS(ctx_, medium, std::nullopt));
  EXPECT_EQ(Record(medium).gps_coords, std::nullopt);
  EXPECT_EQ(Record(medium).timestamp, ts);
  EXPECT_THAT(Relation(medium, place), Pair(1, 1));

  ASSERT_TRUE(repo().SetDescription(ctx_, medium, "beach"));
  EXPECT_EQ(Record(medium).description, "beach");
  ASSERT_TRUE(repo().SetDescription(ctx_, medium, ""));
  EXPECT_EQ(Record(medium).description, std::nullopt);

  // Single edits need an existing record and do not create one, unlike the bulk update.
  const int64_t bare = AddMedium(std::nullopt);
  EXPECT_EQ(repo().SetTimestamp(ctx_, bare, ts).error().Message(), "media has no metadata");
  EXPECT_EQ(repo().SetGPS(ctx_, bare, std::nullopt).error().Message(), "media has no metadata");
}

TEST_F(RepoMetadataEditsTest, EveryUserEditStampsItsTimeWithItsMark) {
  // The pull and the conflict rule compare this time with the service's: an edit without
  // it reads as older than any remote change, and loses.
  const base::Time before = base::Time::FromUnix(1'600'000'000);
  const base::Time ts = base::Time::FromUnix(1'650'000'000);
  // The edit gets the repository and the id as arguments because each case runs on a medium
  // inserted after the table is built.
  struct Case {
    const char* name;
    std::function<base::Result<>(Repo&, int64_t)> edit;
  };
  const Case cases[] = {
      {"description", [](Repo& r, int64_t id) { return r.SetDescription({}, id, "beach"); }},
      {"capture time", [&](Repo& r, int64_t id) { return r.SetTimestamp({}, id, ts); }},
      {"position",
       [](Repo& r, int64_t id) {
         return r.SetGPS({}, id, api::GpsCoordinates{1, 2});
       }},
      {"position removed", [](Repo& r, int64_t id) { return r.SetGPS({}, id, std::nullopt); }},
      {"bulk time",
       [&](Repo& r, int64_t id) {
         // The one-element span points at the lambda's own parameter, which lives until the call
         // returns.
         return r.BulkUpdateMetadata({}, {&id, 1}, ts, std::nullopt);
       }},
      {"bulk position",
       [](Repo& r, int64_t id) {
         return r.BulkUpdateMetadata({}, {&id, 1}, std::nullopt, api::GpsCoordinates{3, 4});
       }},
  };
  for (const Case& c : cases) {
    // The row starts clean, with a change time far from the fixture's clock, so both expected
    // values can come from the edit alone.
    Medium m{.ts = before, .updated_at = before, .file_name = "a.jpg"};
    m.meta_data = *api::Codec().Encode(api::MediaMetaData{.name = "m", .timestamp = before});
    const int64_t id = f_.library().Insert(m);
    // Moving the clock after the insert sets this case's expected time apart from the moment of
    // the insert and from the previous case.
    f_.clock().Advance(base::seconds(1));
    ASSERT_TRUE(c.edit(repo(), id)) << c.name;
    const Medium row = f_.library().Stored(id);
    EXPECT_EQ(std::tuple(row.dirty, row.updated_at), std::tuple(1, f_.clock().Now())) << c.name;
  }
}

// A position edit rewrites the whole record, and here the record's time is empty. Copying that
// time to the row would lose the date and move the medium in the sort order, so the row's own time
// has to stay.
TEST_F(RepoMetadataEditsTest, PositionEditsOfARecordWithoutCaptureTimeKeepTheRowsTime) {
  // A Takeout row dated from its sidecar's creation time: the record has no time.
  const base::Time created = base::Time::FromUnix(1'550'000'000);
  Medium m{.ts = created, .file_name = "a.jpg"};
  m.meta_data = *api::Codec().Encode(api::MediaMetaData{.name = "m"});
  const int64_t id = f_.library().Insert(m);
  // The sort key contains the id, which is known once the row is inserted, so it is set in a
  // second step.
  f_.Exec("UPDATE media SET sort_order = " + std::to_string(utils::CalculateOrder(created, id)) +
          " WHERE id = " + std::to_string(id));
  // The position is set first and removed second on the same row, so the removal works on a record
  // that has one.
  for (const auto& gps :
       {std::optional(api::GpsCoordinates{1, 2}), std::optional<api::GpsCoordinates>()}) {
    ASSERT_TRUE(repo().SetGPS(ctx_, id, gps));
    const Medium row = f_.library().Stored(id);
    EXPECT_EQ(row.ts, created);
    EXPECT_EQ(row.sort_order, utils::CalculateOrder(created, id));
    EXPECT_EQ(Record(id).gps_coords, gps);
    // The row's time must not leak into the record either: the record still says that no capture
    // time is known.
    EXPECT_EQ(Record(id).timestamp, base::Time());
  }
}

// Two threads write to the same database, 100 renames against 300 edits, and no call may return an
// error. A transaction that reads first and asks for the write lock later can be refused by SQLite
// when another writer got in between, which is the case this load provokes.
TEST_F(RepoMetadataEditsTest, EditsBesideLockedWritersNeverFindTheDatabaseLocked) {
  // The renames hold the repository's lock, the edits do not: only the database orders
  // them, and each transaction reads before it writes.
  const int64_t medium = AddMedium(api::MediaMetaData{.name = "m"});
  auto album = repo().InsertNewCollection(ctx_, "Trip", Bytes(32, 7), std::nullopt);
  ASSERT_TRUE(album);
  constexpr int kRounds = 100;
  std::thread renames([&] {
    for (int i = 0; i < kRounds; ++i) {
      auto done = repo().SetCollectionName(ctx_, "Trip " + std::to_string(i), album->id);
      EXPECT_TRUE(done) << done.error().Message();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    auto described = repo().SetDescription(ctx_, medium, "take " + std::to_string(i));
    // These are EXPECT checks and not ASSERT ones, because an early return would destroy the
    // running thread object before its join and end the whole test program.
    EXPECT_TRUE(described) << described.error().Message();
    auto timed = repo().SetTimestamp(ctx_, medium, base::Time::FromUnix(1'600'000'000 + i));
    EXPECT_TRUE(timed) << timed.error().Message();
    auto placed = repo().SetGPS(ctx_, medium, api::GpsCoordinates{1, double(i)});
    EXPECT_TRUE(placed) << placed.error().Message();
  }
  // The join has to come before the album and the fixture go away, since the thread uses both. The
  // last description must be "take 99", which shows that no rename undid an edit.
  renames.join();
  EXPECT_EQ(Record(medium).description, "take " + std::to_string(kRounds - 1));
}

// Covers the argument check, the rollback when one id fails, and the success over a list in which
// one medium has no record.
TEST_F(RepoMetadataEditsTest, BulkUpdateIsOneTransactionOverTheList) {
  const int64_t a = AddMedium(api::MediaMetaData{.name = "a"});
  const int64_t b = AddMedium(std::nullopt);
  const int64_t time = PendingLabel(a, kTime, "2024", 0);
  const base::Time ts = base::Time::FromUnix(1'650'000'000);
  // Having neither a time nor a position is an error even for an empty list, while an empty list
  // with a value to set succeeds and does nothing.
  EXPECT_EQ(repo().BulkUpdateMetadata(ctx_, {}, std::nullopt, std::nullopt).error().Message(),
            "Nothing to update");
  EXPECT_TRUE(repo().BulkUpdateMetadata(ctx_, {}, ts, std::nullopt));

  // The existing medium comes first, so its edit is already made when 999 is not found. The record
  // and the relation checked below show that this edit was rolled back.
  const std::vector<int64_t> with_missing{a, 999};
  auto failed = repo().BulkUpdateMetadata(ctx_, with_missing, ts, api::GpsCoordinates{3, 4});
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error().Message(), HasSubstr("failed to get medium: "));
  EXPECT_EQ(Record(a), api::MediaMetaData{.name = "a"});
  EXPECT_EQ(Relation(a, time).first, 0);

  const std::vector<int64_t> ids{a, b};
  ASSERT_TRUE(repo().BulkUpdateMetadata(ctx_, ids, ts, api::GpsCoordinates{3, 4}));
  EXPECT_EQ(Record(a).timestamp, ts);
  EXPECT_EQ(Record(a).gps_coords, (api::GpsCoordinates{3, 4}));
  EXPECT_EQ(Record(b).gps_coords, (api::GpsCoordinates{3, 4}));  // from an empty record
  EXPECT_EQ(Relation(a, time).first, -1);  // time relations are purged at once

  // Purging again, when the medium has no time relations left, is not an error.
  ASSERT_TRUE(repo().PurgeTimeTagsForMedium(ctx_, a));
}

// An import replaces what the file itself tells, such as name, size and time, but labels and faces
// come from elsewhere and must be carried over from the old record. A medium without a record gets
// a new one with no labels.
TEST_F(RepoMetadataEditsTest, ImportInfoFillsTheRecordAndKeepsLabelsAndFaces) {
  api::MediaMetaData record{.name = "old"};
  record.search_labels = Ids({7});
  record.face_embeddings = {{.embedding = {1.0f}, .id = 3}};
  const int64_t with = AddMedium(record);
  const int64_t without = AddMedium(std::nullopt);
  const base::Time ts = base::Time::FromUnix(1'500'000'000);
  // Two values are chosen at the edge of their types. The size is 2^32 + 5, of which the record
  // keeps the low 32 bits, 5. The hash has its top bit set, so the row's signed column holds the
  // same bits as a negative number.
  const MediaImportInfo info{.media_type = 1,
                             .file_name = "v.mov",
                             .file_size = (int64_t{1} << 32) + 5,
                             .height = 10,
                             .width = 20,
                             .ts = ts,
                             .xxh3 = 0xffff'0000'0000'0001,
                             .sha1 = Bytes(20, 7),
                             .description = "d"};
  auto stored = repo().SetImportInfo(ctx_, with, info);
  ASSERT_TRUE(stored) << stored.error().Message();
  // The returned row already carries the new hash, time and sort key, so a caller need not read it
  // again.
  EXPECT_EQ(stored->sha1, Bytes(20, 7));
  EXPECT_EQ(stored->ts, ts);
  EXPECT_EQ(stored->sort_order, utils::CalculateOrder(ts, with));
  EXPECT_EQ(stored->xxh3, static_cast<int64_t>(0xffff'0000'0000'0001));
  const api::MediaMetaData kept = Record(with);
  EXPECT_EQ(kept.name, "v.mov");
  EXPECT_EQ(kept.file_size, 5u);
  EXPECT_EQ(kept.search_labels, Ids({7}));
  EXPECT_EQ(kept.face_embeddings.size(), 1u);
  ASSERT_TRUE(repo().SetImportInfo(ctx_, without, info));
  EXPECT_THAT(Record(without).search_labels, IsEmpty());
  EXPECT_EQ(Record(without).description, "d");
}

}  // namespace
}  // namespace brendolax::db
