// Repo's replacement of a medium's faces by the ones its indexing found.
#include <algorithm>
#include <set>
#include <vector>

#include "core/api/metadata_codec.h"
#include "core/base/format.h"
#include "core/db/repo/face_rows.h"
#include "core/db/repo/face_store.h"
#include "core/db/repo/repo_faces.h"
#include "core/db/sql/query_descriptor.h"

namespace brendolax::db {

namespace {

constexpr query::One<int64_t, int64_t> kCountMediumRows{
    "-- name: CountMediumRows :one\n"
    "SELECT COUNT(*) FROM media WHERE id = ?;\n"};
constexpr query::Many<StoredFace, int64_t, int64_t, int64_t> kGetMediumFacesOfModel{
    "-- name: GetMediumFacesOfModel :many\n"
    "SELECT embedding, id, media_id, model, topleft_x, topleft_y, width, height, representation,"
    " cluster_id, state, core FROM face_embeddings WHERE media_id = ? AND model IN (?, ?);\n"};
constexpr query::Exec<int64_t> kDeleteFaceEmbedding{
    "-- name: DeleteFaceEmbedding :exec\n"
    "DELETE FROM face_embeddings WHERE id = ?;\n"};

// Takes the faces `gone` out of the medium's record, which the next push sends: the
// record lists the faces that stand. The record keeps the row's time, as every face
// written into it does; a medium of a received share is left as it is.
base::Result<> DropFacesFromRecord(const base::Context& ctx, const Db& tx, int64_t media_id,
                                   const std::set<int64_t>& gone) {
  if (gone.empty()) return base::Ok();
  const Medium medium = BX_TRY(tx.FindMediaById(ctx, media_id));
  if (!medium.meta_data || medium.meta_data->empty()) return base::Ok();
  static const api::Codec codec;
  api::MediaMetaData record = BX_TRY(codec.Decode(*medium.meta_data));
  const size_t erased = std::erase_if(
      record.face_embeddings, [&](const api::FaceEmbedding& f) { return gone.contains(f.id); });
  if (erased == 0) return base::Ok();
  BX_TRY(tx.UpdateMetaData(ctx, {.meta_data = BX_TRY(codec.Encode(record)), .id = media_id}));
  return base::Ok();
}

// Whether `stored` is the face `found` once more: the same box and vector (all zeros
// for a low-quality face).
bool SameFace(const FaceEmbedding& stored, const FaceEmbedding& found) {
  return stored.model == found.model && stored.min_x == found.min_x &&
         stored.min_y == found.min_y && stored.width == found.width &&
         stored.height == found.height && stored.embedding == found.embedding;
}

}  // namespace

base::Result<bool> RepoFaces::ReplaceMediumFaces(const base::Context& ctx, int64_t media_id,
                                                 int64_t model,
                                                 std::span<const FaceEmbedding> faces) {
  auto lock = WriteLock();
  return TxR(q_, [&](const Db& tx) -> base::Result<bool> {
    auto rows = kCountMediumRows(tx, ctx, media_id);
    if (!rows) return base::Errorf("failed to find media %d: %w", media_id, rows.error());
    // Deleted while its faces were being found.
    if (*rows == 0) return false;
    auto read = kGetMediumFacesOfModel(tx, ctx, media_id, model, -model);
    if (!read) return base::Errorf("failed to get faces of media %d: %w", media_id, read.error());
    std::vector<FaceEmbedding> stored;
    for (StoredFace& row : *read) stored.push_back(std::move(row).ToFaceEmbedding());

    std::vector<bool> kept(stored.size(), false);
    std::vector<FaceEmbedding> added;
    for (const FaceEmbedding& face : faces) {
      size_t i = 0;
      while (i < stored.size() && (kept[i] || !SameFace(stored[i], face))) ++i;
      if (i < stored.size()) {
        kept[i] = true;
      } else {
        added.push_back(face);
        added.back().media_id = media_id;
      }
    }
    std::set<int64_t> gone;
    for (size_t i = 0; i < stored.size(); ++i) {
      if (kept[i]) continue;
      if (auto done = kDeleteFaceEmbedding(tx, ctx, stored[i].id); !done) {
        return base::Errorf("failed to delete face embedding: %w", done.error());
      }
      gone.insert(stored[i].id);
    }
    if (auto dropped = DropFacesFromRecord(ctx, tx, media_id, gone); !dropped) {
      return base::Errorf("failed to update metadata of media %d: %w", media_id, dropped.error());
    }
    BX_TRY(FaceStore(tx, logger_).InsertFaceEmbeddingsTx(ctx, added, true));
    return true;
  });
}

}  // namespace brendolax::db
