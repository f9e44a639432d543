/*
 * Stores the faces found in media in the vec0 table face_embeddings and turns its rows into
 * records. The SQL stands first as typed constants; list reads pass their result set through
 * ReadEach, while writes bind values in the order of the question marks. New detections and
 * cluster changes set the dirty mark, the pending reads pick up marked faces of positive models,
 * and MarkFaceEmbeddingsClean clears the mark after a push. Pulled updates and cleaning first
 * compare the stored cluster, state and core flag with the values the caller knew, so a face
 * changed meanwhile keeps its change.
 */
#include "core/db/repo/face_store.h"

#include <set>
#include <string>

#include "core/api/metadata_codec.h"
#include "core/base/format.h"
#include "core/db/repo/face_id.h"
#include "core/db/repo/face_rows.h"
#include "core/db/repo/id_list.h"
#include "core/db/sql/query_descriptor.h"
#include "core/sqlite_vec/serialize.h"
#include "core/utils/image/face_crop.h"

namespace brendolax::db {

namespace {

using Ctx = base::Context;

// The label type of the face indexer's marker labels.
constexpr int64_t kLabelTypeFaces = 4;

// A macro, so that the text joins the neighbouring literals at compile time. Its column order is
// that of StoredFace::Columns(), and both must change together.
#define BX_FACE_SELECT                                                                           \
  "SELECT embedding, id, media_id, model, topleft_x, topleft_y, width, height, representation, " \
  "cluster_id, state, core FROM face_embeddings"

constexpr query::Many<StoredFace, int64_t> kGetFaceEmbeddingById{
    "-- name: GetFaceEmbeddingById :many\n" BX_FACE_SELECT " WHERE id = ?;\n"};
constexpr query::Many<StoredFace> kGetAllFaceEmbeddings{
    "-- name: GetAllFaceEmbeddings :many\n" BX_FACE_SELECT ";\n"};
// Takes clustered and unclustered faces alike; the equality on model keeps vectors of different
// models out of one result.
constexpr query::Many<StoredFace, int64_t> kGetAllFaceEmbeddingsForClustering{
    "-- name: GetAllFaceEmbeddingsForClustering :many\n" BX_FACE_SELECT " WHERE model = ?;\n"};
constexpr query::Many<StoredFace, int64_t> kGetUnclusteredFaceEmbeddings{
    "-- name: GetUnclusteredFaceEmbeddings :many\n" BX_FACE_SELECT
    " WHERE cluster_id = 0 AND model = ?;\n"};
// A medium with three dirty faces gives three joined rows, which DISTINCT folds into one; the
// inner join drops faces whose medium has no row.
constexpr query::Many<GetPendingSearchTagMediaRow> kGetPendingFaceEmbeddingMedia{
    "-- name: GetPendingFaceEmbeddingMedia :many\n"
    "SELECT DISTINCT m.id, m.meta_data FROM face_embeddings fe INNER JOIN media m"
    " ON fe.media_id = m.id WHERE fe.media_id IS NOT NULL AND fe.dirty = 1 AND fe.model > 0;\n"};
// The embedding comes third here, not first as in BX_FACE_SELECT, so these rows need PendingFace
// and its own column order.
constexpr query::Many<PendingFace, int64_t> kGetPendingFaceEmbeddingsForMedia{
    "-- name: GetPendingFaceEmbeddingsForMedia :many\n"
    "SELECT id, media_id, embedding, model, topleft_x, topleft_y, width, height, representation,"
    " cluster_id, core FROM face_embeddings WHERE media_id = ? AND dirty = 1  AND model > 0;\n"};
constexpr query::One<int64_t> kCountFaceEmbeddings{
    "-- name: CountFaceEmbeddings :one\n"
    "SELECT COUNT(*) FROM face_embeddings\n"};
// The left join keeps a face whose cluster_id matches no cluster: it comes back with its id and
// two NULLs, where an inner join would lose it.
constexpr query::Many<FaceForMediumRow, int64_t> kGetFacesForMedium{
    "-- name: GetFacesForMedium :many\n"
    "SELECT f.id, c.id, c.name FROM face_embeddings f LEFT JOIN clusters c"
    " ON f.cluster_id = c.id WHERE f.media_id = ?\n"};

// The last four values are literals: cluster 0, state 0, dirty 1, core 0.
constexpr query::Exec<int64_t, int64_t, Bytes, int64_t, double, double, double, double, std::string>
    kInsertFaceRecognition{
        "-- name: InsertFaceRecognition :exec\n"
        "INSERT INTO face_embeddings(id, media_id, embedding, model, topleft_x, topleft_y, width,"
        " height, representation, cluster_id, state, dirty, core)"
        " VALUES (?,?,?,?,?,?,?,?,?,0,0,1,0)\n"};
// The list ends with state, dirty and core. The two flags have the same type, so swapping them
// would still compile and store the wrong marks.
constexpr query::Exec<int64_t, int64_t, Bytes, int64_t, double, double, double, double, std::string,
                      int64_t, int64_t, bool, bool>
    kInsertFaceEmbedding{
        "-- name: InsertFaceEmbedding :exec\n"
        "INSERT INTO face_embeddings(id, media_id, embedding, model, topleft_x, topleft_y, width,"
        " height, representation, cluster_id, state, dirty, core)"
        " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)\n"};
// The first ten parameters are the new values, the eleventh is the id, the next three are the
// cluster, state and core flag read earlier, and the last tells whether the medium's change time
// still stands. A clean row needs the three to match; a dirty one needs the last to be true as
// well. dirty is not in the SET list, so the mark survives the update.
constexpr query::Exec<Bytes, int64_t, double, double, double, double, std::string, int64_t, int64_t,
                      bool, int64_t, int64_t, int64_t, bool, bool>
    kUpdateFaceEmbedding{
        "-- name: UpdateFaceEmbedding :exec\n"
        "UPDATE face_embeddings SET embedding = ?, model = ?, topleft_x = ?, topleft_y = ?,"
        " width = ?, height = ?, representation = ?, cluster_id = ?, state = ?, core = ?"
        " WHERE id = ? AND IFNULL(cluster_id, 0) = ? AND state = ? AND core = ?"
        " AND (dirty = 0 OR ?);\n"};
// No row comes back when either the face or its medium is gone; a medium with a NULL updated_at
// gives a row holding an absent time.
constexpr query::One<std::optional<base::Time>, int64_t> kChangeTimeOfMediumOfFace{
    "-- name: ChangeTimeOfMediumOfFace :one\n"
    "SELECT m.updated_at FROM face_embeddings AS f INNER JOIN media AS m ON m.id = f.media_id"
    " WHERE f.id = ?\n"};
// Only a face still as the push sent it turns clean: a cluster given during the push
// stays pending for the next one.
constexpr query::Exec<int64_t, int64_t, int64_t, bool> kMarkFaceEmbeddingClean{
    "-- name: MarkFaceEmbeddingClean :exec\n"
    "UPDATE face_embeddings SET dirty = 0 WHERE id = ? AND IFNULL(cluster_id, 0) = ?"
    " AND state = ? AND core = ?;\n"};
// The id is bound last, after cluster and core, unlike the argument order of
// SetClusterForFaceEmbedding.
constexpr query::Exec<int64_t, bool, int64_t> kSetClusterForFaceEmbedding{
    "-- name: SetClusterForFaceEmbedding :exec\n"
    "UPDATE face_embeddings SET cluster_id = ?, core = ?, dirty = 1 WHERE id = ?\n"};
constexpr query::Exec<int64_t> kMarkFaceEmbeddingDirty{
    "-- name: MarkFaceEmbeddingDirty :exec\n"
    "UPDATE face_embeddings SET dirty = 1 WHERE id = ?;\n"};

// There is no IF EXISTS, so clearing fails when the table is missing.
constexpr query::Exec<> kDropFaceEmbeddings{
    "-- name: DropFaceEmbeddings :exec\n"
    "DROP TABLE face_embeddings;\n"};
// vec0 accepts the comma after the last column.
constexpr query::Exec<> kCreateFaceEmbeddings{
    "-- name: CreateFaceEmbeddings :exec\n"
    "CREATE VIRTUAL TABLE IF NOT EXISTS face_embeddings USING vec0(\n"
    "    embedding float[128],\n"
    "    id INTEGER PRIMARY KEY,\n"
    "    media_id INTEGER,\n"
    "    model INTEGER,\n"
    "    representation TEXT,\n"
    "    +topleft_x FLOAT,\n"
    "    +topleft_y FLOAT,\n"
    "    +width FLOAT,\n"
    "    +height FLOAT,\n"
    "    cluster_id INTEGER DEFAULT 0,\n"
    "    dirty BOOLEAN DEFAULT TRUE,\n"
    "    state INTEGER DEFAULT 0,\n"
    "    core BOOLEAN DEFAULT FALSE,\n"
    ");\n"};
// The rows stay, marked deleted and dirty, so that the deletion can still be sent.
// CURRENT_TIMESTAMP is UTC in whole seconds.
constexpr query::Exec<> kMarkAllClustersDeleted{
    "-- name: MarkAllClustersDeleted :exec\n"
    "UPDATE clusters SET state = 1, dirty = 1, updated_at = CURRENT_TIMESTAMP;\n"};
constexpr query::Exec<> kDeleteAllClusters{
    "-- name: DeleteAllClusters :exec\n"
    "DELETE FROM clusters;\n"};
constexpr query::Exec<> kForgetMergedClusters{
    "-- name: ForgetMergedClusters :exec\n"
    "DELETE FROM merged_clusters;\n"};

// Asked before the inserts, for all their ids at once: vec0 reports a duplicate id only
// in the words of its error.
constexpr query::Many<int64_t, std::string> kStoredFaceIds{
    "-- name: StoredFaceIds :many\n"
    "SELECT f.id FROM json_each(?) AS wanted CROSS JOIN face_embeddings AS f"
    " ON f.id = wanted.value\n"};

// ReadEach hands over its local row and does not use it after the call, so a converter may move
// the strings and the blob out of it.
FaceEmbedding ToFace(StoredFace& row) { return std::move(row).ToFaceEmbedding(); }
FaceEmbedding ToPendingFace(PendingFace& row) { return std::move(row).ToFaceEmbedding(); }
FaceForMedium ToFaceForMedium(FaceForMediumRow& row) { return row.face; }
GetPendingSearchTagMediaRow ToMediaRow(GetPendingSearchTagMediaRow& row) { return std::move(row); }

// Shared by the reads that go through ReadFaces; GetFaceEmbeddingById replaces just the statement
// message.
constexpr ReadMessages kFaceReads{"failed to get all face embeddings: %w",
                                  "failed to scan face embedding: %w",
                                  "error iterating over face embeddings: %w"};

// The table declares float[128], so vec0 refuses a vector of another length.
Bytes Serialize(std::span<const float> vector) { return sqlite_vec::SerializeFloat32(vector); }

// A query that failed to open arrives here as an error too, and ReadEach gives it the statement
// message.
base::Result<std::vector<FaceEmbedding>> ReadFaces(base::Result<Rows> rows) {
  return ReadEach<StoredFace, FaceEmbedding>(std::move(rows), Wrapping(kFaceReads), ToFace);
}

}  // namespace

// Reads through the list reader, so that an unknown id gives an empty vector and not an error.
base::Result<std::optional<FaceEmbedding>> FaceStore::GetFaceEmbeddingById(const Ctx& ctx,
                                                                           int64_t id) const {
  const ReadMessages messages{"failed to get face embedding by id: %w", kFaceReads.row,
                              kFaceReads.stepping};
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  std::vector<FaceEmbedding> faces = BX_TRY((ReadEach<StoredFace, FaceEmbedding>(
      db_.QueryContext(ctx, kGetFaceEmbeddingById.text(), id), Wrapping(messages), ToFace)));
  if (faces.empty()) return std::optional<FaceEmbedding>();
  return std::optional<FaceEmbedding>(std::move(faces.front()));
}

// Loads the whole table, vectors included, into memory.
base::Result<std::vector<FaceEmbedding>> FaceStore::GetAllFaceEmbeddings(const Ctx& ctx) const {
  return ReadFaces(db_.QueryContext(ctx, kGetAllFaceEmbeddings.text()));
}

base::Result<std::vector<FaceEmbedding>> FaceStore::GetAllFaceEmbeddingsForClustering(
    const Ctx& ctx, int64_t model) const {
  return ReadFaces(db_.QueryContext(ctx, kGetAllFaceEmbeddingsForClustering.text(), model));
}

base::Result<std::vector<FaceEmbedding>> FaceStore::GetUnclusteredFaceEmbeddings(
    const Ctx& ctx, int64_t model) const {
  return ReadFaces(db_.QueryContext(ctx, kGetUnclusteredFaceEmbeddings.text(), model));
}

base::Result<std::vector<GetPendingSearchTagMediaRow>> FaceStore::GetPendingFaceEmbeddingMedia(
    const Ctx& ctx) const {
  const ReadMessages messages{"error getting pending face embedding media: %w",
                              "error scanning pending face embedding media: %w",
                              "error iterating over pending face embedding media: %w"};
  // The row type is also the record type, so ToMediaRow just moves it along.
  return ReadEach<GetPendingSearchTagMediaRow, GetPendingSearchTagMediaRow>(
      db_.QueryContext(ctx, kGetPendingFaceEmbeddingMedia.text()), Wrapping(messages), ToMediaRow);
}

base::Result<std::vector<FaceEmbedding>> FaceStore::GetPendingFaceEmbeddingsForMedia(
    const Ctx& ctx, int64_t media_id) const {
  // Each text takes the medium id first and the cause second, the order in which the Wrapping
  // overload with an id passes them.
  const ReadMessages messages{"error getting pending face embeddings for media %d: %w",
                              "error scanning pending face embedding for media %d: %w",
                              "error iterating over pending face embeddings for media %d: %w"};
  return ReadEach<PendingFace, FaceEmbedding>(
      db_.QueryContext(ctx, kGetPendingFaceEmbeddingsForMedia.text(), media_id),
      Wrapping(messages, media_id), ToPendingFace);
}

// COUNT gives one row even for an empty table, so having no faces is 0 and not a missing row.
// Low-quality faces are counted too.
base::Result<int64_t> FaceStore::CountFaceEmbeddings(const Ctx& ctx) const {
  auto count = kCountFaceEmbeddings(db_, ctx);
  if (!count) return base::Errorf("failed to count face embeddings: %w", count.error());
  return *count;
}

base::Result<std::vector<FaceForMedium>> FaceStore::GetFacesForMedium(const Ctx& ctx,
                                                                      int64_t media_id) const {
  const ReadMessages messages{"failed to get faces for medium: %w",
                              "failed to scan face for medium: %w",
                              "error iterating over faces for medium: %w"};
  return ReadEach<FaceForMediumRow, FaceForMedium>(
      db_.QueryContext(ctx, kGetFacesForMedium.text(), media_id), Wrapping(messages),
      ToFaceForMedium);
}

// Turns the box from two corners into a corner and a size: min.x 0.2 and max.x 0.5 are stored as
// topleft_x 0.2 and width 0.3. The corners are not reordered, so a max below min would give a
// negative size.
base::Result<> FaceStore::InsertFaceRecognition(const Ctx& ctx, int64_t media_id,
                                                const utils::RelativeRectangle& box,
                                                std::span<const float> vector, int64_t model,
                                                std::string_view representation) const {
  return kInsertFaceRecognition(db_, ctx, NewFaceId(), media_id, Serialize(vector), model,
                                box.min.x, box.min.y, box.max.x - box.min.x, box.max.y - box.min.y,
                                std::string(representation));
}

// A face_id without a row updates nothing and is no error. Passing cluster 0 takes the face out of
// its cluster.
base::Result<> FaceStore::SetClusterForFaceEmbedding(const Ctx& ctx, int64_t face_id,
                                                     int64_t cluster_id, bool core) const {
  return kSetClusterForFaceEmbedding(db_, ctx, cluster_id, core, face_id);
}

base::Result<> FaceStore::MarkFaceEmbeddingDirty(const Ctx& ctx, int64_t face_id) const {
  return kMarkFaceEmbeddingDirty(db_, ctx, face_id);
}

base::Result<> FaceStore::InsertFaceEmbeddingsBulk(const Ctx& ctx,
                                                   std::span<const FaceEmbedding> faces,
                                                   bool dirty) const {
  return Tx(db_, [&](const Db& tx) {
    // The inner store is built on tx; calling the method on this store would run the statements on
    // db_ and not on the transaction's handle.
    return FaceStore(tx, logger_).InsertFaceEmbeddingsTx(ctx, faces, dirty);
  });
}

// Works in two passes: it settles all ids and asks at once which are stored, then inserts face by
// face. For ids 7, 7 and 0 with 7 not stored yet, the first face goes in, the second is skipped
// with a warning, and the third gets a random id.
base::Result<> FaceStore::InsertFaceEmbeddingsTx(const Ctx& ctx,
                                                 std::span<const FaceEmbedding> faces,
                                                 bool dirty) const {
  std::vector<int64_t> ids;
  ids.reserve(faces.size());
  // Drawn ids are fixed here, so the lookup below covers them too and ids[i] stays the id of
  // faces[i].
  for (const FaceEmbedding& face : faces) ids.push_back(face.id == 0 ? NewFaceId() : face.id);
  const std::vector<int64_t> found = BX_TRY(kStoredFaceIds(db_, ctx, IdList(ids)));
  // A face stored before, or earlier in this batch.
  std::set<int64_t> stored(found.begin(), found.end());
  const Stmt insert = BX_TRY(db_.PrepareContext(ctx, kInsertFaceEmbedding.text()));
  for (size_t i = 0; i < faces.size(); ++i) {
    const FaceEmbedding& face = faces[i];
    const int64_t id = ids[i];
    // The set's insert tells whether the id was new, so one call both finds a duplicate and
    // records the id for the faces after it.
    if (!stored.insert(id).second) {
      logger_.Warn("face embedding already exists (incomplete sync?), skipping", "id", id);
      continue;
    }
    // The first failure ends the loop; faces inserted before it stay unless the caller's
    // transaction is rolled back.
    auto done =
        insert.ExecContext(ctx, id, face.media_id, Serialize(face.embedding), face.model,
                           face.min_x, face.min_y, face.width, face.height, face.representation,
                           face.cluster_id.value_or(0), face.state, dirty, face.is_core);
    if (!done) return base::Errorf("failed to insert face embedding: %w", done.error());
  }
  return base::Ok();
}

// For each face, compares the medium's change time with the one the pull read, then lets the
// statement's WHERE decide. A face read clean in cluster 3 and since moved to 5 no longer matches;
// moved back to 3, it matches but is dirty, and the medium's newer time keeps it from being
// overwritten. A refused write changes no row and is not reported.
base::Result<> FaceStore::UpdateFaceEmbeddings(const Ctx& ctx,
                                               std::span<const PulledFace> faces) const {
  return Tx(db_, [&](const Db& tx) -> base::Result<> {
    auto update = tx.PrepareContext(ctx, kUpdateFaceEmbedding.text());
    if (!update) return base::Errorf("failed to prepare statement: %w", update.error());
    for (const auto& [face, read, medium_changed] : faces) {
      // Compared here, not in SQL: stored times carry their own zones.
      auto changed = kChangeTimeOfMediumOfFace(tx, ctx, face.id);
      // A missing row is an expected answer, taken as an absent time below; another error ends the
      // batch.
      if (!changed && !changed.error().Is(ErrNoRows())) {
        return base::Errorf("failed to read the change time of the medium of face %d: %w", face.id,
                            changed.error());
      }
      // Two absent times compare equal, so a medium without a time at both reads counts as
      // unchanged.
      const bool medium_stands = (changed ? *changed : std::nullopt) == medium_changed;
      // The new values come from face, the guard from read. Using face's own cluster, state and
      // core flag as the guard would refuse the very writes that change them.
      auto done = update->ExecContext(
          ctx, Serialize(face.embedding), face.model, face.min_x, face.min_y, face.width,
          face.height, face.representation, face.cluster_id.value_or(0), face.state, face.is_core,
          face.id, read.cluster_id.value_or(0), read.state, read.is_core, medium_stands);
      if (!done) return base::Errorf("failed to update face embedding: %w", done.error());
    }
    return base::Ok();
  });
}

// The faces must carry the values that were sent, not a fresh read: with cluster 5 pushed and 8
// stored since, the WHERE finds no row and the mark stays.
base::Result<> FaceStore::MarkFaceEmbeddingsClean(const Ctx& ctx,
                                                  std::span<const FaceEmbedding> pushed) const {
  return Tx(db_, [&](const Db& tx) -> base::Result<> {
    auto clean = tx.PrepareContext(ctx, kMarkFaceEmbeddingClean.text());
    if (!clean) return base::Errorf("failed to prepare statement: %w", clean.error());
    for (const FaceEmbedding& face : pushed) {
      // An absent cluster is bound as 0, which is also what IFNULL makes of a stored NULL.
      auto done =
          clean->ExecContext(ctx, face.id, face.cluster_id.value_or(0), face.state, face.is_core);
      if (!done) return base::Errorf("failed to mark face embedding clean: %w", done.error());
    }
    return base::Ok();
  });
}

// The steps run in order and the first error returns at once, with the earlier steps done. A
// failure between the drop and the create therefore leaves no table unless the caller rolls back a
// transaction around the call.
base::Result<> FaceStore::ClearFaceEmbeddingsTx(const Ctx& ctx, bool propagate) const {
  const Db& q = db_;
  if (propagate) {
    auto media = q.GetAllMedia(ctx);
    if (!media) return base::Errorf("error getting all media: %w", media.error());
    for (const Medium& medium : *media) {
      // A medium without metadata has no face list to empty, so it is not rewritten.
      if (!medium.meta_data) continue;
      auto record = api::Codec().Decode(*medium.meta_data);
      // A record that fails to decode ends the reset while the face table and the clusters are
      // still untouched.
      if (!record) return base::Errorf("error decoding metadata: %w", record.error());
      // Only the face list is emptied; the rest of the decoded record is encoded again as it was
      // read.
      record->face_embeddings.clear();
      auto bytes = api::Codec().Encode(*record);
      if (!bytes) return base::Errorf("error encoding metadata: %w", bytes.error());
      // Media of received shares are left as they are by the statement.
      auto updated = q.UpdateMetaData(ctx, {.meta_data = std::move(*bytes), .id = medium.id});
      if (!updated) return base::Errorf("error updating metadata: %w", updated.error());
    }
  }
  if (auto done = kDropFaceEmbeddings(db_, ctx); !done) {
    return base::Errorf("error clearing face embeddings: %w", done.error());
  }
  if (auto done = kCreateFaceEmbeddings(db_, ctx); !done) {
    return base::Errorf("error recreating face embeddings table: %w", done.error());
  }
  // With propagate the cluster rows have to outlive the reset, since a row already removed could
  // not be sent as a deletion.
  auto clusters = propagate ? kMarkAllClustersDeleted(db_, ctx) : kDeleteAllClusters(db_, ctx);
  // Runs only after the plain delete succeeded, and both share the error message below. With
  // propagate, merged_clusters is left as it is.
  if (clusters && !propagate) clusters = kForgetMergedClusters(db_, ctx);
  if (!clusters) return base::Errorf("error clearing face clusters: %w", clusters.error());
  if (auto done = q.DeleteMediaRelationsForLabelType(ctx, kLabelTypeFaces); !done) {
    return base::Errorf("error deleting media relations for label type person: %w", done.error());
  }
  if (auto done = q.ResetIndexForLabelType(ctx, kLabelTypeFaces); !done) {
    return base::Errorf("error resetting index for label type person: %w", done.error());
  }
  // The error of this last step is returned without a message added here.
  return q.ClearExcludedFaceClusters(ctx);
}

}  // namespace brendolax::db
