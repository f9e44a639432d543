// The faces found in media, in the vector table face_embeddings: one row per face with
// its 128-value embedding, medium, model, box, representation, cluster (0 for none),
// core flag and a dirty mark while the face still has to reach the medium's metadata
// record. A model of 0 or less marks a low-quality face whose vector is all zeros; such
// faces are never pending.
//
// A FaceStore runs its statements on the handle it is given (the pool, or a
// transaction) and takes no lock: the repository locks around it. Multi-row writes run
// in one transaction of their own. Vectors never reach a log line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/queries/db.h"
#include "core/db/queries/records.h"
#include "core/db/queries/search_label_media_queries.h"
#include "core/db/repo/face_records.h"

namespace brendolax::utils {
struct RelativeRectangle;
}

namespace brendolax::db {

class FaceStore {
 public:
  FaceStore(const Db& db, const base::Logger& logger) : db_(db), logger_(logger) {}

  // Nothing, without error, when no face has the id.
  base::Result<std::optional<FaceEmbedding>> GetFaceEmbeddingById(const base::Context& ctx,
                                                                  int64_t id) const;
  base::Result<std::vector<FaceEmbedding>> GetAllFaceEmbeddings(const base::Context& ctx) const;
  base::Result<std::vector<FaceEmbedding>> GetAllFaceEmbeddingsForClustering(
      const base::Context& ctx, int64_t model) const;
  base::Result<std::vector<FaceEmbedding>> GetUnclusteredFaceEmbeddings(const base::Context& ctx,
                                                                        int64_t model) const;
  // Each medium once that still has a row and a dirty face of a positive model.
  base::Result<std::vector<GetPendingSearchTagMediaRow>> GetPendingFaceEmbeddingMedia(
      const base::Context& ctx) const;
  // The medium's dirty faces of positive models; their state is not read (0).
  base::Result<std::vector<FaceEmbedding>> GetPendingFaceEmbeddingsForMedia(
      const base::Context& ctx, int64_t media_id) const;
  base::Result<int64_t> CountFaceEmbeddings(const base::Context& ctx) const;
  base::Result<std::vector<FaceForMedium>> GetFacesForMedium(const base::Context& ctx,
                                                             int64_t media_id) const;

  // A face just detected: a new random id, no cluster, not core, pending.
  base::Result<> InsertFaceRecognition(const base::Context& ctx, int64_t media_id,
                                       const utils::RelativeRectangle& box,
                                       std::span<const float> vector, int64_t model,
                                       std::string_view representation) const;
  // Assigns the cluster and core flag and marks the face pending.
  base::Result<> SetClusterForFaceEmbedding(const base::Context& ctx, int64_t face_id,
                                            int64_t cluster_id, bool core) const;
  base::Result<> MarkFaceEmbeddingDirty(const base::Context& ctx, int64_t face_id) const;

  // Faces as given (an id of 0 draws a new one), each stored with `dirty`. A face whose
  // id is already stored is logged and skipped, the stored row left as it was.
  base::Result<> InsertFaceEmbeddingsBulk(const base::Context& ctx,
                                          std::span<const FaceEmbedding> faces, bool dirty) const;
  // The same on the handle as given: the caller decides on the transaction.
  base::Result<> InsertFaceEmbeddingsTx(const base::Context& ctx,
                                        std::span<const FaceEmbedding> faces, bool dirty) const;
  // Overwrites the faces by id, keeping each row's medium and dirty mark; a face whose row
  // no longer holds what was read of it, or holds a change made since (it turned pending:
  // moved away and back, say), is left as it is.
  base::Result<> UpdateFaceEmbeddings(const base::Context& ctx,
                                      std::span<const PulledFace> faces) const;
  // Clears the mark of each face still holding the cluster, state and core flag pushed.
  base::Result<> MarkFaceEmbeddingsClean(const base::Context& ctx,
                                         std::span<const FaceEmbedding> pushed) const;

  // Empties the table (recreated with the same definition), the face labels with their
  // relations and the exclusions. With `propagate` the clusters become deleted and
  // pending and every medium's metadata record loses its faces, so that the service
  // learns of the reset; without it the clusters are deleted and metadata stays.
  // Runs on the handle as given: the caller decides on the transaction.
  base::Result<> ClearFaceEmbeddingsTx(const base::Context& ctx, bool propagate) const;

 private:
  const Db& db_;
  const base::Logger& logger_;
};

}  // namespace brendolax::db
